#!/bin/bash
# The Debian package as users get it: built with CPack from the build tree,
# its control data and file list read, unpacked into a scratch root, its
# desktop entry, AppStream file and man pages validated, and the unpacked
# programs run: fluxel-render must write the build's bytes, fluxel must show
# its first picture on its own Xvfb.
#   package_test.sh BUILD_DIR VERSION BUILT_FLUXEL_RENDER SCREEN_CHECK PLANTED_MODULE
set -euo pipefail

build=$1
version=$2
built_render=$3
check=$4
planted_module=$5
here=$(dirname "$0")
app_id=org.example.fluxel

source "$here/../app/x_session.sh"
for tool in cpack dpkg-deb dpkg-shlibdeps desktop-file-validate appstreamcli man lintian identify objdump xmllint hardening-check; do
    command -v "$tool" >/dev/null || fail "$tool is missing; run scripts/install-deps"
done
start_work

echo "building the package"
cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 ||
    fail "cpack failed: $(tail -n 20 "$work/cpack.log")"
arch=$(dpkg --print-architecture)
deb=$work/package/fluxel_${version}_$arch.deb
[ -f "$deb" ] || fail "no $(basename "$deb"); cpack made: $(ls "$work/package")"

echo "control data: version, maintainer, dependencies"
field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = fluxel ] || fail "package name is '$(field Package)'"
[ "$(field Version)" = "$version" ] || fail "package version is '$(field Version)', not $version"
[ "$(field Section)" = graphics ] || fail "section is '$(field Section)'"
[[ $(field Maintainer) == "Fluxel developers <"*"@example.org>" ]] || fail "maintainer is '$(field Maintainer)'"
depends=$(field Depends)
depends_on() { [[ ", $depends," == *", $1"[\ ,]* ]]; }
for package in qt6-translations-l10n fonts-dejavu-core; do
    depends_on "$package" || fail "Depends lacks $package: $depends"
done
[ "$(field Recommends)" = "xscreensaver, qt6-wayland" ] ||
    fail "Recommends is '$(field Recommends)', not 'xscreensaver, qt6-wayland'"

dpkg-deb -x "$deb" "$work/root"
root=$work/root

# Every library a packed ELF file names must come with its Debian package:
# the list is dpkg-shlibdeps' work, so a library it missed shows up here.
needed=$(find "$root" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF && objdump -p "$1"' _ {} \; |
    awk '$1 == "NEEDED" { print $2 }' | sort -u)
[ -n "$needed" ] || fail "the programs in the package name no libraries"
owners=$(dpkg -S $(sed 's|^|*/|' <<<"$needed") 2>/dev/null | sed 's|^\([^:]*\)[^ ]* \(.*\)$|\1 \2|' || true)
for library in $needed; do
    packages=$(awk -v name="$library" '{ n = split($2, part, "/") } part[n] == name { print $1 }' <<<"$owners" | sort -u)
    [ -n "$packages" ] || fail "no Debian package here holds $library"
    found=""
    for package in $packages; do depends_on "$package" && found=yes; done
    [ -n "$found" ] || fail "the package needs $library from $(echo $packages), which Depends lacks: $depends"
done

echo "hardening: Debian's flags in every program and module"
# Debian 12's C start files (crt1.o) carry no CET note, and the linker marks
# a program only where all its parts do: no program there is marked, not
# even /usr/bin/ls. That the code was compiled for it, with an end-branch
# instruction at each indirect call's target, is checked apart.
elf_files=$(find "$root" -type f -exec sh -c 'head -c 4 "$1" | grep -q ELF' _ {} \; -print)
for elf in $elf_files; do
    report=$(hardening-check --nocfprotection "$elf") || fail "hardening-check:"$'\n'"$report"
    if [ "$(dpkg --print-architecture)" = amd64 ]; then
        objdump -d "$elf" | grep -c endbr64 >/dev/null || fail "${elf#$root} has no code compiled with -fcf-protection"
    fi
done

echo "files: Debian's places, owners and modes"
saver=./usr/libexec/xscreensaver/fluxel-saver
saver_config=./usr/share/xscreensaver/config/fluxel-saver.xml
saver_entry=./usr/share/applications/screensavers/fluxel-saver.desktop
expected_files="./usr/bin/fluxel rwxr-xr-x
./usr/bin/fluxel-render rwxr-xr-x
$saver rwxr-xr-x
$saver_config rw-r--r--
$saver_entry rw-r--r--
./usr/share/man/man6/fluxel-saver.6.gz rw-r--r--
./usr/share/applications/$app_id.desktop rw-r--r--
./usr/share/bash-completion/completions/fluxel-render rw-r--r--
./usr/share/doc/fluxel/changelog.gz rw-r--r--
./usr/share/doc/fluxel/copyright rw-r--r--
./usr/share/man/man1/fluxel-render.1.gz rw-r--r--
./usr/share/man/man1/fluxel.1.gz rw-r--r--
./usr/share/metainfo/$app_id.metainfo.xml rw-r--r--"
for size in 16 24 32 48 64 128 256; do
    expected_files+=$'\n'"./usr/share/icons/hicolor/${size}x$size/apps/fluxel.png rw-r--r--"
done
# Modules the programs open themselves live in the package's own folder
# under /usr/lib, multiarch or not as the build was configured.
packed_files=$(dpkg-deb --contents "$deb" | awk '$1 ~ /^-/ && $6 !~ "^./usr/lib/(.*/)?fluxel/" { print $6, substr($1, 2) }' | sort)
[ "$packed_files" = "$(sort <<<"$expected_files")" ] ||
    fail "the package holds other files than expected:"$'\n'"$(diff <(sort <<<"$expected_files") <(echo "$packed_files"))"
not_root=$(dpkg-deb --contents "$deb" | awk '$2 != "root/root"')
[ -z "$not_root" ] || fail "files not owned by root: $not_root"
wide_dirs=$(dpkg-deb --contents "$deb" | awk '$1 ~ /^d/ && $1 != "drwxr-xr-x"')
[ -z "$wide_dirs" ] || fail "folders without mode 755: $wide_dirs"
# An installed program that named the build's folders could load code from
# wherever those point on the user's machine.
for folder in "$(cd "$build" && pwd)" "$(cd "$here/../.." && pwd)"; do
    naming=$(grep -rlF "$folder" "$root" || true)
    [ -z "$naming" ] || fail "packed files name the folder $folder: $naming"
done

echo "the validators: lintian, desktop-file-validate, appstreamcli, man"
lintian --fail-on error,warning "$deb" >"$work/lintian.log" 2>&1 ||
    fail "lintian finds faults:"$'\n'"$(cat "$work/lintian.log")"
desktop=$root/usr/share/applications/$app_id.desktop
desktop-file-validate "$desktop" >"$work/desktop.log" 2>&1 && [ ! -s "$work/desktop.log" ] ||
    fail "desktop-file-validate: $(cat "$work/desktop.log")"
metainfo=$root/usr/share/metainfo/$app_id.metainfo.xml
appstreamcli validate --no-net --pedantic "$metainfo" >"$work/appstream.log" 2>&1 ||
    fail "appstreamcli validate: $(cat "$work/appstream.log")"
for page in man1/fluxel.1 man1/fluxel-render.1 man6/fluxel-saver.6; do
    warnings=$(MANWIDTH=80 man --warnings -l "$root/usr/share/man/$page.gz" 2>&1 >/dev/null)
    [ -z "$warnings" ] || fail "man warns about $page: $warnings"
done
desktop-file-validate "$root/$saver_entry" >"$work/desktop.log" 2>&1 ||
    fail "desktop-file-validate on the screensaver entry: $(cat "$work/desktop.log")"
xmllint --noout "$root/$saver_config" 2>"$work/xml.log" || fail "the XScreenSaver settings are not XML: $(cat "$work/xml.log")"

echo "the desktop entry and the AppStream file"
entry=$(cat "$desktop")
for line in "Exec=fluxel %f" "Icon=fluxel" "Name=Fluxel" "Terminal=false"; do
    grep -qxF "$line" <<<"$entry" || fail "the desktop entry lacks '$line'"
done
for key in 'Name' 'GenericName' 'GenericName\[de\]' 'Comment' 'Comment\[de\]'; do
    grep -qE "^$key=.+" <<<"$entry" || fail "the desktop entry has no $key"
done
grep -qE '^Categories=(.*;)?Graphics;' <<<"$entry" || fail "the desktop entry is not under Graphics"
grep -qE '^MimeType=(.*;)?image/png;' <<<"$entry" || fail "the desktop entry cannot open image/png"
grep -q '^InitialPreference=' <<<"$entry" && fail "the desktop entry asks to be the default program"
[ -z "$(find "$root" -name '*mimeapps.list')" ] || fail "the package sets default programs"
grep -qF "<id>$app_id</id>" "$metainfo" || fail "the AppStream id is not $app_id"
grep -qF "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the AppStream file does not launch $app_id.desktop"
grep -qF "<metadata_license>CC0-1.0</metadata_license>" "$metainfo" || fail "the metadata licence is not CC0-1.0"
grep -qF "<project_license>GPL-3.0-or-later</project_license>" "$metainfo" || fail "the AppStream licence is not GPL-3.0-or-later"
grep -qE "<release version=\"$version\" date=\"[0-9]{4}-[0-9]{2}-[0-9]{2}\"" "$metainfo" ||
    fail "the AppStream file's newest release is not $version"

echo "icons: each hicolor size a picture of that size, the cloud on transparency"
for size in 16 24 32 48 64 128 256; do
    icon=$root/usr/share/icons/hicolor/${size}x$size/apps/fluxel.png
    [ "$(identify -format '%wx%h' "$icon")" = "${size}x$size" ] || fail "the ${size}-pixel icon is $(identify -format '%wx%h' "$icon")"
    last=$((size - 1))
    centre=$((size / 2))
    corners=$(convert "$icon" -format "%[fx:p{0,0}.a+p{$last,0}.a+p{0,$last}.a+p{$last,$last}.a]" info:)
    [ "$corners" = 0 ] || fail "the ${size}-pixel icon's corners are not transparent"
    [ "$(convert "$icon" -format "%[fx:p{$centre,$centre}.a]" info:)" = 1 ] || fail "the ${size}-pixel icon's centre is not opaque"
done

echo "versions, licence and changelog"
for program in usr/bin/fluxel usr/bin/fluxel-render "$saver"; do
    name=$(basename "$program")
    shown=$(QT_QPA_PLATFORM=offscreen "$root/$program" --version) || fail "$name --version failed"
    [ "$(head -n 1 <<<"$shown")" = "$name $version" ] || fail "$name --version says '$(head -n 1 <<<"$shown")'"
    grep -qx "License GPL-3.0-or-later" <<<"$shown" || fail "$name --version names no licence: $shown"
done
zcat "$root/usr/share/doc/fluxel/changelog.gz" | head -n 1 | grep -qF "fluxel ($version) " ||
    fail "the changelog's newest entry is not $version"
grep -qx "License: GPL-3+" "$root/usr/share/doc/fluxel/copyright" || fail "the copyright file names no GPL-3+"
for page in man1/fluxel.1 man1/fluxel-render.1 man6/fluxel-saver.6; do
    zcat "$root/usr/share/man/$page.gz" | grep -q "^\.TH .* \"Fluxel $version\"" ||
        fail "$page is not the page of version $version"
done

echo "the screensaver: XScreenSaver's settings and the desktop entry run the packed program"
for line in "Exec=/${saver#./} --root" "TryExec=/${saver#./}" "Categories=Screensaver;"; do
    grep -qxF "$line" "$root/$saver_entry" || fail "the screensaver entry lacks '$line'"
done
grep -qF '<screensaver name="fluxel-saver"' "$root/$saver_config" && grep -qF '<command arg="--root"/>' "$root/$saver_config" ||
    fail "the XScreenSaver settings do not run fluxel-saver on its window"
# Every palette in the settings' choice, the default first without an argument.
offered=$(grep -o 'option id="[a-z0-9]*"' "$root/$saver_config" | cut -d '"' -f 2)
[ "$(sort <<<"$offered")" = "$( ("$root/$saver" --list-palettes; echo random) | sort)" ] ||
    fail "the settings offer other palettes than --list-palettes: $offered"
grep -qF '<option id="firestrm" _label="firestrm"/>' "$root/$saver_config" || fail "firestrm is not the settings' default palette"

echo "fluxel-render's help, man page and completion name the same options and formats"
help=$("$root/usr/bin/fluxel-render" --help)
help_options=$( (grep -oE -- '(^|[ ,])--[a-z][a-z-]*' <<<"$help" | grep -oE -- '--[a-z-]+'
    grep -qE '^  --( |$)' <<<"$help" && echo --) | sort -u)
help_extensions=$(grep -oE '^  \.[a-z0-9]+' <<<"$help" | tr -d ' .' | sort -u)
[ -n "$help_options" ] && [ -n "$help_extensions" ] || fail "cannot read the options and formats from --help"
manual=$(MANWIDTH=200 man -l "$root/usr/share/man/man1/fluxel-render.1.gz" 2>/dev/null)
for option in $help_options; do
    grep -qE -- "(^|[^a-z-])$option([^a-z-]|$)" <<<"$manual" || fail "fluxel-render(1) does not document $option"
done
formats=$(sed -n '/^OUTPUT FORMATS/,/^[A-Z]/p' <<<"$manual")
for extension in $help_extensions; do
    grep -qE "^ +\.$extension( |$)" <<<"$formats" || fail "fluxel-render(1) does not list the .$extension format"
done
completion=$root/usr/share/bash-completion/completions/fluxel-render
# Runs the completion for the words given, the last being the one typed so far.
complete_words() {
    (
        cd "$work/outputs"
        COMP_WORDS=("$root/usr/bin/fluxel-render" "$@")
        COMP_CWORD=$#
        source "$completion"
        _fluxel_render
        printf '%s\n' "${COMPREPLY[@]}" | sort
    )
}
mkdir -p "$work/outputs/pictures"
touch "$work/outputs/old.png" "$work/outputs/notes.txt" "$work/outputs/mine.gpl"
completed_options=$(complete_words --)
[ "$completed_options" = "$help_options" ] ||
    fail "the completion's options differ from --help's:"$'\n'"$(diff <(echo "$help_options") <(echo "$completed_options"))"
completed_extensions=$(complete_words cloud | sed 's/^cloud\.//')
[ "$completed_extensions" = "$help_extensions" ] ||
    fail "the completion's extensions differ from --help's:"$'\n'"$(diff <(echo "$help_extensions") <(echo "$completed_extensions"))"
# Typed words and the completions expected for them, one case a line.
while IFS='|' read -r words expected; do
    read -ra typed <<<"$words"
    [[ $words == *" " ]] && typed+=("")
    got=$(complete_words "${typed[@]}" | paste -sd ' ')
    [ "$got" = "$expected" ] || fail "completing '$words' gives '$got', not '$expected'"
done <<'CASES'
--pal|--palette
--palette FIRE|firestrm
--palette = top|topo
--palette mi|mine.gpl
--palette pic|pictures
--palette pictures/|
--seed 4|
--size |
--seed 1 |mine.gpl old.png pictures
--seed 1 o|old.png
old.p|old.pgm old.png old.ppm
pictures/a.w|pictures/a.webm
-- --x.w|--x.webm
CASES

echo "fluxel-render: the build's bytes"
# A PNG records its command with the output's name, so both write the same name.
mkdir "$work/unpacked" "$work/built"
options=(--seed 4242 --size 193x121 --factor 3 --palette topo --ticks 17 --bake 5,9)
for output in cloud.png cloud.ppm cloud.pgm; do
    (cd "$work/unpacked" && "$root/usr/bin/fluxel-render" "${options[@]}" "$output") ||
        fail "the unpacked fluxel-render fails on $output"
    (cd "$work/built" && "$built_render" "${options[@]}" "$output")
    cmp -s "$work/unpacked/$output" "$work/built/$output" || fail "the unpacked fluxel-render writes another $output than the build"
done

echo "fluxel-render: its video module from beside it, never one the environment names"
(cd "$work/unpacked" && FLUXEL_VIDEO_MODULE=$planted_module "$root/usr/bin/fluxel-render" --seed 1 --size 16x16 loop.webm) \
    2>"$work/planted.log" || fail "the unpacked fluxel-render fails on a video: $(cat "$work/planted.log")"
[ -s "$work/unpacked/loop.webm" ] || fail "the unpacked fluxel-render wrote no loop.webm"

echo "fluxel on a 24-bit screen: the first picture with its caption"
fluxel=$root/usr/bin/fluxel
check_first_picture
wm_class=$(xprop -id "$main" WM_CLASS)
[[ $wm_class == *'"Fluxel"' ]] ||
    fail "the window's class ($wm_class) is not the desktop entry's StartupWMClass=Fluxel"
stop_all

echo "package test passed"
