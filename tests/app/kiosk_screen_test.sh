#!/bin/bash
# Full screen in a kiosk X session, where no window manager runs: the real
# program on its own Xvfb takes the screen itself on a double-click, F11 and
# a picture of the screen's size given at start, and gives it back on Esc
# and F11. A window manager that was killed leaves its mark on the root
# window, naming a window that is gone; that counts as none.
#   kiosk_screen_test.sh FLUXEL FLUXEL_RENDER SCREEN_CHECK
set -euo pipefail

fluxel=$1
render=$2
check=$3
source "$(dirname "$0")/x_session.sh"
start_work

# Where a window lies, as WIDTHxHEIGHT+X+Y.
geometry_of() {
    xwininfo -id "$1" | awk '/Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
                             /Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h "+" x "+" y }'
}
caption_pixels() {
    xdotool getwindowname "$main" | sed -nE 's/.* ([0-9]+) Pixel$/\1/p'
}
# The whole screen is the window, all picture.
fills_screen() {
    wait_for 10 eval '[ "$(geometry_of "$main")" = 800x600+0+0 ]' ||
        fail "$1: the window lies at $(geometry_of "$main"), not over the whole 800x600 screen"
    wait_for 10 eval '[ "$(caption_pixels)" = 480000 ]' || fail "$1: the caption reads '$(xdotool getwindowname "$main")'"
    wait_for 10 picture_check full palette "$work/full.ppm" firestrm 800 600 ||
        fail "$1: the screen is not all picture: $(cat "$work/check.log")"
}
is_back() {
    wait_for 10 eval '[ "$(geometry_of "$main")" = "$window_geometry" ]' ||
        fail "$1: the window lies at $(geometry_of "$main"), not at $window_geometry again"
    wait_for 10 eval '[ "$(caption_pixels)" = "$window_pixels" ]' || fail "$1: the caption reads '$(xdotool getwindowname "$main")'"
}
# No window manager gives the window the keyboard: this does what one does
# when the user picks the window.
press() {
    xdotool windowfocus --sync "$main" key "$1"
}

start_x 24 800x600
start_wm
kill -KILL "$wm_pid"
wait "$wm_pid" 2>/dev/null || true
wm_pid=""
xprop -root _NET_SUPPORTING_WM_CHECK | grep -q "window id" ||
    fail "the killed openbox left no _NET_SUPPORTING_WM_CHECK behind, the case this test is about"

start_fluxel
wait_for 30 find_main_window || fail "no window with a render caption appeared: $(cat "$work/fluxel.log")"
window_geometry=$(geometry_of "$main")
window_pixels=$(caption_pixels)

echo "a double-click takes the screen, Esc gives it back"
xdotool mousemove --window "$main" 300 300 click --repeat 2 --delay 80 1
fills_screen "after a double-click"
press Escape
is_back "after Esc"

echo "F11 takes the screen and gives it back"
press F11
fills_screen "after F11"
press F11
is_back "after F11 again"
stop_fluxel

echo "a picture of the screen's size given at start opens over the whole screen"
"$render" --seed 11 --size 800x600 "$work/bildschirm.png" 2>/dev/null
start_fluxel "$work/bildschirm.png"
shows_screen_picture() {
    find_main_window && [ "$(geometry_of "$main")" = 800x600+0+0 ] &&
        picture_check opened equal "$work/bildschirm.png" "$work/opened.ppm" 800 600
}
wait_for 30 shows_screen_picture ||
    fail "the picture of the screen's size is not on the whole screen: $(cat "$work/check.log" 2>/dev/null) $(cat "$work/fluxel.log")"
[ -z "$(xdotool search --onlyvisible --name '^Fluxel$' 2>/dev/null)" ] ||
    fail "a message came up: $(cat "$work/fluxel.log")"
echo "kiosk screen test passed"
