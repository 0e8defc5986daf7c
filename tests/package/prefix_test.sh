#!/bin/bash
# A tree configured with the defaults packs its programs under the prefix
# that its screensaver entry, settings and man page name.
#   prefix_test.sh SOURCE_DIR
set -euo pipefail

source_dir=$1
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

cmake -S "$source_dir" -B "$work/build" -G Ninja -DBUILD_TESTING=OFF >"$work/cmake.log" 2>&1 ||
    fail "configuring with the defaults failed: $(tail -n 20 "$work/cmake.log")"
prefix=$(sed -n 's/^set(CPACK_PACKAGING_INSTALL_PREFIX "\(.*\)")$/\1/p' "$work/build/CPackConfig.cmake")
[ "$prefix" = /usr ] || fail "a package built with the defaults installs under '$prefix', not /usr"
texts=$work/build/packaging
grep -qxF "Exec=$prefix/libexec/xscreensaver/fluxel-saver --root" "$texts/fluxel-saver.desktop" ||
    fail "the screensaver entry runs another program: $(grep Exec= "$texts/fluxel-saver.desktop")"
named=$(grep -ohE '/[A-Za-z0-9/._-]*/(libexec|share)/xscreensaver' "$texts/fluxel-saver.6" "$texts/fluxel-saver.xml" \
    "$texts/fluxel-saver.desktop" | sort -u)
[ -n "$named" ] || fail "the texts name no folder of XScreenSaver's"
for folder in $named; do
    [[ $folder == "$prefix/"* && $folder != /usr/local/* ]] || fail "the texts name $folder, outside the package's $prefix"
done
echo "prefix test passed"
