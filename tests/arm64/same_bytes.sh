#!/bin/bash
# The same pictures from fluxel-render built for this machine and for 64-bit
# ARM (run under qemu-user): every file byte for byte the same.
# Usage: same_bytes.sh NATIVE_RENDER ARM64_RENDER
set -euo pipefail
native=$1
arm64=$2
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cases=(
    "--seed 1 --size 1x1 a.pgm"
    "--seed 2 --size 1x9 --factor 7 a.pgm"
    "--seed 3 --size 9x1 --factor 7 a.pgm"
    "--seed 4 --size 600x588 a.png"
    "--seed 5 --size 600x588 --factor 50 --palette topo --ticks 77 a.ppm"
    "--seed 6 --size 333x201 --factor -2147483648 --tileable a.png"
    "--seed 7 --size 201x333 --factor 3 --bake 3,300 a.pgm"
    "--seed 8 --size 3840x2160 --factor 50 a.pgm"
    "--seed 9 --size 2160x3840 --factor 1 a.png"
    "--seed 10 --size 640x480 --palette random:2026 --mirror a.png"
    "--seed 11 --size 64x48 --palette gradient:0=#000040,90=#FF8000,255=#FFFFFF --speed -20 a.html"
    "--palette random:7 a.gpl"
)
for arguments in "${cases[@]}"; do
    mkdir -p "$work/native" "$work/arm64"
    # shellcheck disable=SC2086 # each case is split into its words
    (cd "$work/native" && "$native" $arguments 2>/dev/null)
    # shellcheck disable=SC2086
    (cd "$work/arm64" && qemu-aarch64 "$arm64" $arguments 2>/dev/null)
    output=${arguments##* }
    if ! cmp -s "$work/native/$output" "$work/arm64/$output"; then
        echo "FAIL: fluxel-render $arguments differs on arm64" >&2
        exit 1
    fi
    rm -rf "$work/native" "$work/arm64"
done
echo "same bytes on arm64: ${#cases[@]} pictures"
