#!/bin/bash
# The package on a real system, for root on a throwaway machine: installs
# the .deb that `make package` built with apt-get, runs both programs from
# /usr/bin, checks that the desktop finds the menu entry and man finds the
# pages, then removes the package and checks that nothing of it is left.
#   package_check.sh PACKAGE_BUILD_DIR [TESTS_BUILD_DIR]
# The package's build has no tests: the screen check and the fluxel-render
# it compares with come from the tests' build (by default the same).
set -euo pipefail

build=$(realpath "$1")
tests_build=$(realpath "${2:-$1}")
here=$(dirname "$0")
app_id=org.example.fluxel

source "$here/../app/x_session.sh"
[ "$(id -u)" -eq 0 ] || fail "package_check.sh installs and removes a package: run it as root, on a throwaway machine"
version=$(sed -n 's/^set(CPACK_PACKAGE_VERSION "\(.*\)")$/\1/p' "$build/CPackConfig.cmake")
deb=$build/fluxel_${version}_$(dpkg --print-architecture).deb
[ -f "$deb" ] || fail "no $deb; run make package"
check=$tests_build/tests/app/screen_check
built_render=$tests_build/tools/fluxel-render
installed() { dpkg-query -W -f='${Status}' fluxel 2>/dev/null | grep -q "install ok installed"; }
installed && fail "fluxel is installed already; this check would remove it"

work=$(mktemp -d)
we_installed=""
finish() {
    local status=$?
    stop_all
    if [ -n "$we_installed" ] && installed; then
        DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq fluxel >/dev/null 2>&1 || true
    fi
    if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "logs kept in $work" >&2; fi
}
trap finish EXIT

echo "installing $(basename "$deb") with apt-get"
we_installed=yes
DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "$deb" >"$work/install.log" 2>&1 ||
    fail "apt-get install failed: $(tail -n 20 "$work/install.log")"
installed || fail "dpkg does not list fluxel as installed"
[ "$(dpkg-query -W -f='${Version}' fluxel)" = "$version" ] || fail "the installed version is not $version"
dpkg -L fluxel >"$work/files"

echo "both programs from /usr/bin"
[ "$(command -v fluxel)" = /usr/bin/fluxel ] || fail "fluxel is not found as /usr/bin/fluxel"
[ "$(command -v fluxel-render)" = /usr/bin/fluxel-render ] || fail "fluxel-render is not found as /usr/bin/fluxel-render"
[ "$(fluxel-render --version | head -n 1)" = "fluxel-render $version" ] || fail "fluxel-render --version is not $version"
mkdir "$work/installed" "$work/built"
for output in cloud.png loop.mp4; do
    options=(--seed 77 --size 160x90 --factor 2 --palette neon --ticks 3)
    (cd "$work/installed" && fluxel-render "${options[@]}" "$output") || fail "/usr/bin/fluxel-render fails on $output"
    (cd "$work/built" && "$built_render" "${options[@]}" "$output")
    cmp -s "$work/installed/$output" "$work/built/$output" || fail "/usr/bin/fluxel-render writes another $output than the build"
done
fluxel=/usr/bin/fluxel
check_first_picture
stop_all

echo "the menu entry, the icon, the man pages and the completion are found"
desktop=/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" || fail "the installed desktop entry does not validate"
# desktop-file-utils' trigger indexes the entry for the types it opens.
grep -q "^image/png=.*$app_id.desktop" /usr/share/applications/mimeinfo.cache ||
    fail "the desktop database does not list $app_id.desktop for image/png"
for size in 16 24 32 48 64 128 256; do
    [ -f "/usr/share/icons/hicolor/${size}x$size/apps/fluxel.png" ] || fail "no ${size}-pixel icon in the hicolor theme"
done
appstreamcli validate --no-net "/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null || fail "the installed AppStream file does not validate"
for page in fluxel fluxel-render; do
    [ "$(man -w "$page")" = "/usr/share/man/man1/$page.1.gz" ] || fail "man -w $page finds '$(man -w "$page" 2>&1)'"
    MANWIDTH=80 man "$page" 2>/dev/null | grep -q "Fluxel $version" || fail "man $page does not show the page of $version"
done
if [ -f /usr/share/bash-completion/bash_completion ]; then
    bash -c 'source /usr/share/bash-completion/bash_completion && __load_completion fluxel-render && complete -p fluxel-render' \
        >/dev/null 2>&1 || fail "bash-completion does not load the completion for fluxel-render"
fi

echo "removing the package"
DEBIAN_FRONTEND=noninteractive apt-get remove --purge -y -qq fluxel >"$work/remove.log" 2>&1 ||
    fail "apt-get remove failed: $(tail -n 20 "$work/remove.log")"
dpkg-query -W -f='${Status}' fluxel 2>/dev/null | grep -q "installed" && fail "dpkg still lists fluxel: $(dpkg-query -W -f='${Status}' fluxel)"
# Every file of the package and every folder named after it is gone; shared
# folders such as /usr/share/man/man1 stay.
while IFS= read -r path; do
    if [ -d "$path" ] && [ ! -L "$path" ]; then
        [[ $path == *fluxel* ]] && fail "the folder $path is left"
    elif [ -e "$path" ] || [ -L "$path" ]; then
        fail "$path is left"
    fi
done <"$work/files"
if [ -f /usr/share/applications/mimeinfo.cache ]; then
    grep -q "$app_id.desktop" /usr/share/applications/mimeinfo.cache && fail "the desktop database still lists $app_id.desktop"
fi
man -w fluxel-render >/dev/null 2>&1 && fail "man still finds fluxel-render"
command -v fluxel >/dev/null && fail "fluxel is still on the PATH"

echo "package check passed"
