#!/bin/bash
# The real program on a real X server, seen as a person sees it: each run
# starts its own Xvfb, starts fluxel on it, reads window titles with xdotool
# and xprop, takes screenshots with ImageMagick's import and judges them with
# screen_check.
#   screen_test.sh FLUXEL SCREEN_CHECK
set -euo pipefail

fluxel=$1
check=$2
source "$(dirname "$0")/x_session.sh"
work=$(mktemp -d)

finish() {
    local status=$?
    stop_all
    if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "screenshots and logs kept in $work" >&2; fi
}
trap finish EXIT

check_window_size() {
    local size
    size=$(xwininfo -id "$main" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')
    [ "$size" = 600x644 ] || fail "window client area is $size, not 600x644"
}

echo "24-bit screen: the first picture in firestrm colours"
start_x 24
start_fluxel
wait_for 30 find_main_window || fail "no window with a render caption appeared"
shows_caption "$main" || fail "caption '$(xdotool getwindowname "$main")' does not have the expected form"
check_window_size
wait_for 10 picture_check first palette "$work/first.ppm" firestrm 600 588 ||
    fail "picture area does not show firestrm colours: $(cat "$work/check.log")"

echo "24-bit screen: the colour rotation, then its stop"
# Button2 sits at (472, 15) in the strip below the 588 rows of the picture.
click_rotation_button() {
    xdotool mousemove --window "$main" 532 615 click 1
}
click_rotation_button
wait_for 10 picture_check turning differ "$work/first.ppm" "$work/turning.ppm" 600 588 ||
    fail "the colours do not move after 'Farbrotation': $(cat "$work/check.log")"
"$check" palette "$work/turning.ppm" firestrm 600 588 >"$work/check.log" ||
    fail "the rotating picture leaves the palette: $(cat "$work/check.log")"
wait_for 10 picture_check turning-on differ "$work/turning.ppm" "$work/turning-on.ppm" 600 588 ||
    fail "the colours stop moving by themselves: $(cat "$work/check.log")"
# While rotating, half a second always changes the colours.
stays_still() {
    screenshot stopped && sleep 0.5 && picture_check still same "$work/stopped.ppm" "$work/still.ppm" 600 588
}
click_rotation_button
wait_for 10 stays_still || fail "the picture still changes after 'Stop': $(cat "$work/check.log")"
stop_all

echo "16-bit screen: the colour depth warning, then the first picture"
start_x 16
start_fluxel
find_dialog() {
    dialog=$(xdotool search --onlyvisible --name '^Fluxel$' 2>/dev/null | head -n 1)
    [ -n "$dialog" ]
}
wait_for 30 find_dialog || fail "no warning dialog appeared"
main=$(xprop -id "$dialog" WM_TRANSIENT_FOR | awk '/window id/ { print $NF }')
[ -n "$main" ] || fail "the warning is not transient for another window"
[ "$(xdotool getwindowname "$main")" = Fluxel ] || fail "the warning's owner has a render caption already"
# The key may come before the dialog has the focus: press it again until the picture comes.
dismiss_warning() {
    shows_caption "$main" && return
    xdotool mousemove --window "$dialog" 10 10 key Return 2>/dev/null || true
    sleep 0.5
    shows_caption "$main"
}
wait_for 30 dismiss_warning || fail "no picture after the warning was dismissed"
check_window_size
wait_for 10 picture_check shallow varied "$work/shallow.ppm" 600 588 ||
    fail "picture area shows no picture: $(cat "$work/check.log")"
stop_all

echo "screen test passed"
