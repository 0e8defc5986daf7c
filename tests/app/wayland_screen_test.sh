#!/bin/bash
# The real program as a native Wayland client under its own headless sway,
# seen as a person sees it: driven with wtype, its caption read from sway's
# tree, screenshots taken with grim and judged with screen_check.
#   wayland_screen_test.sh FLUXEL SCREEN_CHECK FLUXEL_RENDER SCENARIO
# SCENARIO: floating (start with a picture of another size, go back and
# forth, open one with Ctrl+O, rotate, save the screen), tiled (the first
# start in a tile), scaled (scale 2, then 1.5).
set -euo pipefail

check=$2
render=$3
scenario=$4
source "$(dirname "$0")/../sway_session.sh"
for tool in grim wtype; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing; run scripts/install-deps" >&2; exit 1; }
done

fail() {
    echo "FAIL: $*" >&2
    [ -z "$sway_dir" ] || cp "$sway_dir/files/"* "$work/" 2>/dev/null || true
    exit 1
}
work=$(mktemp -d)
finish() {
    local status=$?
    sway_stop
    if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "what the test made is kept in $work" >&2; fi
}
trap finish EXIT

# Each window floats where the scenario asks for it, and has no border:
# the window's pixels start at its rectangle's corner.
config=$work/config
{
    echo "xwayland disable"
    echo "default_border none"
    echo "default_floating_border none"
    [ "$scenario" = tiled ] || echo 'for_window [app_id=".*"] floating enable'
} >"$config"
case $scenario in
scaled) sway_start "$config" 2560x2048 2 ;;
*) sway_start "$config" 1280x1024 1 ;;
esac
fluxel=$(sway_reachable "$1")
shown_on=$sway_output
files=$sway_dir/files

start_fluxel() {
    sway_spawn "$files/fluxel.log" env QT_QPA_PLATFORM=wayland "$fluxel" "$@"
}

# The main window's caption, from sway's tree.
caption() {
    sway_msg -t get_tree | sed -n 's/^ *"name": "\(Fluxel[^"]*\)",$/\1/p' | head -n 1 | sed 's#\\/#/#g'
}
# Waits until the caption counts this many pixels; then it must stay so
# for 1.5 s, longer than the compositor takes to answer a resize.
caption_counts() {
    local pixels=$1
    wait_for 20 eval '[[ "$(caption)" == *" / $pixels Pixel" ]]' ||
        fail "the caption '$(caption)' does not count $pixels pixels"
    sleep 1.5
    [[ "$(caption)" == *" / $pixels Pixel" ]] || fail "the caption turned to '$(caption)' from $pixels pixels"
}
# The output's pixels at the window's top-left, as P6: floating windows
# are moved to the output's corner (sway places them in its middle).
screenshot() {
    [ "$scenario" = tiled ] || sway_msg '[title="^Fluxel"] move position 0 0' >/dev/null
    sleep 0.3
    sway_run grim -t ppm -o "$shown_on" "$files/$1.ppm"
}
picture_check() {
    screenshot "$1" && "$check" "${@:2}" >"$work/check.log" || fail "$1: $(cat "$work/check.log")"
}
press() {
    sway_run wtype "$@"
}
# A file dialog titled $1 takes the path $2 over its proposed name.
enter_path() {
    local title=$1
    wait_for 10 eval 'sway_msg -t get_tree | grep -q "\"name\": \"$title\""' || fail "no dialog '$title'"
    sleep 0.5
    press -M ctrl a -m ctrl
    press "$2"
    press -k Return
    wait_for 10 eval '! sway_msg -t get_tree | grep -q "\"name\": \"$title\""' ||
        fail "the dialog '$title' stays open"
}

case $scenario in
floating)
    "$render" --seed 7 --size 700x500 "$files/weit.png"
    "$render" --seed 8 --size 500x300 --palette wood "$files/klein.png"
    chmod a+r "$files/weit.png" "$files/klein.png"
    chmod a+rx "$files"

    echo "sway, floating: a picture given at start keeps its size"
    start_fluxel "$files/weit.png"
    caption_counts 350000
    picture_check start equal "$files/weit.png" "$files/start.ppm" 700 500

    echo "sway, floating: Alt+Left goes back to the first picture, Alt+Right forth again"
    press -M alt -k Left -m alt
    caption_counts 352800
    picture_check first palette "$files/first.ppm" firestrm 600 588
    press -M alt -k Right -m alt
    caption_counts 350000
    picture_check forth equal "$files/weit.png" "$files/forth.ppm" 700 500

    echo "sway, floating: Ctrl+O opens a picture of another size"
    press -M ctrl o -m ctrl
    enter_path "Bild öffnen" "$files/klein.png"
    caption_counts 150000
    picture_check opened equal "$files/klein.png" "$files/opened.ppm" 500 300

    echo "sway, floating: the colours rotate, and stop"
    press -M alt f -m alt
    sleep 0.5
    picture_check rotating differ "$files/opened.ppm" "$files/rotating.ppm" 500 300
    press -M alt s -m alt
    sleep 0.5
    screenshot stopped
    sleep 0.5
    picture_check still same "$files/stopped.ppm" "$files/still.ppm" 500 300

    echo "sway, floating: Ctrl+S saves the screen's pixels exactly"
    press -M ctrl s -m ctrl
    enter_path "Bild speichern" "$files/gespeichert.png"
    wait_for 10 test -s "$files/gespeichert.png" || fail "nothing was saved"
    "$check" equal "$files/gespeichert.png" "$files/still.ppm" 500 300 >"$work/check.log" ||
        fail "the saved picture is not the screen's: $(cat "$work/check.log")"
    ;;
tiled)
    echo "sway, tiled: the first picture fills the tile, and is the only one"
    start_fluxel
    # The whole output, the strip's 56 rows below the picture.
    caption_counts $((1280 * (1024 - 56)))
    picture_check first palette "$files/first.ppm" firestrm 1280 968
    press -M alt -k Left -m alt
    sleep 1
    picture_check back same "$files/first.ppm" "$files/back.ppm" 1280 968

    echo "sway, tiled: full screen keeps the tile's size and makes a picture of the whole screen"
    press -k F11
    caption_counts $((1280 * 1024))
    picture_check full palette "$files/full.ppm" firestrm 1280 1024
    press -k Escape
    caption_counts $((1280 * 968))
    ;;
scaled)
    echo "sway, scale 2: a map cell is a device pixel"
    start_fluxel
    caption_counts $((1200 * 1176))
    picture_check first palette "$files/first.ppm" firestrm 1200 1176

    echo "sway, from scale 2 to an output of scale 1: a new picture at ratio 1"
    sway_add_output 1280x1024 1
    sway_msg '[title="^Fluxel"] move container to output' "$sway_new_output" >/dev/null
    caption_counts 352800
    shown_on=$sway_new_output
    picture_check ratio1 palette "$files/ratio1.ppm" firestrm 600 588

    echo "sway, to an output of scale 1.5: Qt draws at ratio 2, and a new picture is made for it"
    sway_set_output 2560x2048 1.5
    sway_msg '[title="^Fluxel"] move container to output' "$sway_output" >/dev/null
    caption_counts $((1200 * 1176))
    ;;
*)
    fail "unknown scenario $scenario"
    ;;
esac
echo "passed"
