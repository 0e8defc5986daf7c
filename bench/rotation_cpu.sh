#!/bin/bash
# What a colour rotation of a 3840x2160 picture costs the real program
# beside the X server that receives its frames: the CPU time of fluxel and
# of its own Xvfb over the same seconds of rotation, their ratio, and the
# ticks a second that were reached (one tick every 20 ms is the aim).
#   rotation_cpu.sh FLUXEL [SECONDS]
set -euo pipefail

fluxel=$1
seconds=${2:-10}
source "$(dirname "$0")/../tests/app/x_session.sh"
work=$(mktemp -d)
trap 'stop_all; rm -rf "$work"' EXIT

width=3840 height=2160 strip=56

# User and system time of a process, all its threads, in clock ticks.
cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# Qt's X backing store sends each frame as two requests, a sync and the
# shared-memory put, in one write each; the program writes nothing else to
# the X server while it rotates.
write_calls() {
    awk '/^syscw:/ { print $2 }' "/proc/$1/io"
}

start_x 24 "${width}x$((height + strip + 24))"
start_fluxel
wait_for 30 find_main_window || fail "no fluxel window appeared"
xdotool windowmove --sync "$main" 0 0 windowsize --sync "$main" "$width" "$((height + strip))"
shows_4k_picture() {
    [[ $(xdotool getwindowname "$main") == *" / $((width * height)) Pixel" ]]
}
wait_for 60 shows_4k_picture || fail "no ${width}x$height picture after the resize: $(xdotool getwindowname "$main")"
# "Farbrotation" sits at (472, 15) in the strip, 121 by 25 pixels.
xdotool mousemove --window "$main" 532 $((height + 27)) click 1
sleep 2 # past the first ticks

start=$(date +%s.%N)
fluxel_before=$(cpu_ticks "$fluxel_pid") xvfb_before=$(cpu_ticks "$xvfb_pid") writes_before=$(write_calls "$fluxel_pid")
sleep "$seconds"
fluxel_after=$(cpu_ticks "$fluxel_pid") xvfb_after=$(cpu_ticks "$xvfb_pid") writes_after=$(write_calls "$fluxel_pid")
end=$(date +%s.%N)

awk -v start="$start" -v end="$end" -v hz="$(getconf CLK_TCK)" \
    -v fluxel=$((fluxel_after - fluxel_before)) -v xvfb=$((xvfb_after - xvfb_before)) \
    -v writes=$((writes_after - writes_before)) -v size="${width}x$height" 'BEGIN {
    elapsed = end - start
    fluxel_share = 100 * fluxel / hz / elapsed
    xvfb_share = 100 * xvfb / hz / elapsed
    printf "rotation at %s over %.1f s\n", size, elapsed
    printf "fluxel CPU:   %5.1f %% of a core\n", fluxel_share
    printf "Xvfb CPU:     %5.1f %% of a core\n", xvfb_share
    printf "ratio:        %5.2f (fluxel / Xvfb; goal at most 1.5, aim 1.2)\n", (xvfb > 0 ? fluxel / xvfb : 0)
    printf "ticks:        %5.1f a second (aim 50)\n", writes / 2 / elapsed
}'
