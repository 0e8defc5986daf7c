#!/bin/bash
# Full screen, the rotation under the user's hand and the way back, with
# the real program on its own Xvfb under openbox (a full screen needs a
# window manager), driven by its keys and judged from screenshots and from
# the pictures fluxel-render makes of the records.
#   hand_screen_test.sh FLUXEL FLUXEL_RENDER SCREEN_CHECK
set -euo pipefail

fluxel=$1
render=$2
check=$3
source "$(dirname "$0")/x_session.sh"
start_work

# Client size of a window as WIDTHxHEIGHT.
size_of() {
    xwininfo -id "$1" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }'
}
caption_pixels() {
    xdotool getwindowname "$main" | sed -nE 's/.* ([0-9]+) Pixel$/\1/p'
}
# The fluxel-render command a saved PNG records, run with another output
# and the options given after the PNG's name replacing those it records.
#   remake SAVED.png OUTPUT.png [--option value]...
remake() {
    local saved=$1 output=$2 words
    shift 2
    eval "words=($(identify -format '%[Command]' "$saved"))"
    local options=("${words[@]:1:${#words[@]}-2}")
    while [ $# -gt 0 ]; do
        local i
        for i in "${!options[@]}"; do
            [ "${options[$i]}" = "$1" ] && options[$((i + 1))]=$2
        done
        shift 2
    done
    "$render" "${options[@]}" "$output" 2>"$work/render.log"
}
recorded_ticks() {
    identify -format '%[Command]' "$1" | sed -nE 's/.*--ticks ([0-9]+).*/\1/p'
}
save_as() {
    xdotool windowactivate --sync "$main"
    xdotool key ctrl+s
    enter_path "Bild speichern" "$1" Return
    wait_for 10 test -s "$1" || fail "nothing was saved as $1"
}

start_x 24 800x600
start_wm
start_fluxel
wait_for 30 find_main_window || fail "no window with a render caption appeared: $(cat "$work/fluxel.log")"
xdotool windowactivate --sync "$main"
window_size=$(size_of "$main")
width=${window_size%x*}
height=$((${window_size#*x} - 56)) # the picture area above the strip
window_pixels=$(caption_pixels)
[ "$window_pixels" = $((width * height)) ] || fail "the caption counts $window_pixels pixels in a ${width}x$height area"

echo "F11 fills the screen with a picture, Esc gives the window back"
xdotool key F11
wait_for 10 eval '[ "$(caption_pixels)" = 480000 ]' || fail "the caption in full screen reads '$(xdotool getwindowname "$main")'"
wait_for 10 eval '[ "$(size_of "$main")" = 800x600 ]' || fail "full screen is $(size_of "$main"), not 800x600"
wait_for 10 picture_check full palette "$work/full.ppm" firestrm 800 600 ||
    fail "the full screen is not all picture: $(cat "$work/check.log")"
echo "in full screen Space starts and stops the rotation, and Alt+D makes a new picture"
xdotool key space
wait_for 10 picture_check full-rotating differ "$work/full.ppm" "$work/full-rotating.ppm" 800 600 ||
    fail "Space in full screen does not rotate the colours: $(cat "$work/check.log")"
xdotool key space
full_stays_still() {
    screenshot full-stopped && sleep 0.5 && picture_check full-still same "$work/full-stopped.ppm" "$work/full-still.ppm" 800 600
}
wait_for 10 full_stays_still || fail "the colours still move after Space again: $(cat "$work/check.log")"
full_caption=$(xdotool getwindowname "$main")
xdotool key alt+d
wait_for 10 eval '[ "$(xdotool getwindowname "$main")" != "$full_caption" ]' || fail "Alt+D in full screen renders nothing"
wait_for 10 picture_check full-new differ "$work/full-still.ppm" "$work/full-new.ppm" 800 600 ||
    fail "Alt+D in full screen shows no new picture: $(cat "$work/check.log")"
xdotool key Escape
wait_for 10 eval '[ "$(size_of "$main")" = "$window_size" ]' || fail "after Esc the window is $(size_of "$main"), not $window_size"
wait_for 10 eval '[ "$(caption_pixels)" = "$window_pixels" ]' || fail "after Esc the caption reads '$(xdotool getwindowname "$main")'"

echo "Ctrl+R, then Stop, then save: the record makes the screen again"
rotation_button() {
    xdotool mousemove --window "$main" $((width - 68)) $((height + 27)) click 1
}
rotation_button
xdotool key ctrl+r
sleep 1
rotation_button
stays_still() {
    screenshot stopped && sleep 0.5 && picture_check still same "$work/stopped.ppm" "$work/still.ppm" "$width" "$height"
}
wait_for 10 stays_still || fail "the picture still changes after 'Stop': $(cat "$work/check.log")"
save_as "$work/backwards.png"
ticks=$(recorded_ticks "$work/backwards.png")
[ -n "$ticks" ] && [ "$ticks" -ge 1 ] && [ "$ticks" -le 255 ] ||
    fail "the record of a backward rotation is no tick in 1..255: $(identify -format '%[Command]' "$work/backwards.png")"
remake "$work/backwards.png" "$work/backwards-remade.png" || fail "the recorded command failed: $(cat "$work/render.log")"
"$check" equal "$work/backwards-remade.png" "$work/stopped.ppm" "$width" "$height" >"$work/check.log" ||
    fail "the record of the backward rotation does not make the screen again: $(cat "$work/check.log")"

echo "two steps back with Ctrl+Left are the record two ticks earlier"
xdotool windowactivate --sync "$main"
xdotool key ctrl+Left ctrl+Left
remake "$work/backwards.png" "$work/two-back.png" --ticks $(((ticks + 252) % 255 + 1)) ||
    fail "fluxel-render failed: $(cat "$work/render.log")"
wait_for 10 picture_check stepped equal "$work/two-back.png" "$work/stepped.ppm" "$width" "$height" ||
    fail "two steps back do not show --ticks $ticks minus 2: $(cat "$work/check.log")"

echo "Ctrl+T, then 'Darstellung': a seamless picture, whose saved record makes the screen again"
render_button() {
    xdotool mousemove --window "$main" $((width - 204)) $((height + 27)) click 1
}
xdotool windowactivate --sync "$main"
xdotool key ctrl+t
render_button
wait_for 10 picture_check tiled differ "$work/stepped.ppm" "$work/tiled.ppm" "$width" "$height" ||
    fail "'Darstellung' with 'Kachelbar' shows no new picture: $(cat "$work/check.log")"
save_as "$work/tiled.png"
identify -format '%[Command]' "$work/tiled.png" | grep -q -- ' --tileable ' ||
    fail "the record of a seamless picture has no --tileable: $(identify -format '%[Command]' "$work/tiled.png")"
remake "$work/tiled.png" "$work/tiled-remade.png" || fail "the recorded command failed: $(cat "$work/render.log")"
"$check" equal "$work/tiled-remade.png" "$work/tiled.ppm" "$width" "$height" >"$work/check.log" ||
    fail "the record of the seamless picture does not make the screen again: $(cat "$work/check.log")"
xdotool windowactivate --sync "$main"
xdotool key ctrl+t # plain pictures again; the first of the next two renders is this seamless one

echo "two renders: Alt+Left shows the first exactly, Alt+Right the second"
screenshot first
render_button
wait_for 10 picture_check second differ "$work/first.ppm" "$work/second.ppm" "$width" "$height" ||
    fail "'Darstellung' shows no new picture: $(cat "$work/check.log")"
xdotool key alt+Left
wait_for 10 picture_check back same "$work/first.ppm" "$work/back.ppm" "$width" "$height" ||
    fail "Alt+Left does not show the first picture: $(cat "$work/check.log")"
xdotool key alt+Right
wait_for 10 picture_check forward same "$work/second.ppm" "$work/forward.ppm" "$width" "$height" ||
    fail "Alt+Right does not show the second picture: $(cat "$work/check.log")"
echo "a picture made in full screen and one made in the window: Alt+Left and Alt+Right switch between them"
xdotool key F11
wait_for 10 eval '[ "$(caption_pixels)" = 480000 ]' || fail "F11 makes no picture of the screen's size"
wait_for 10 picture_check full-picture palette "$work/full-picture.ppm" firestrm 800 600 ||
    fail "the full screen is not all picture: $(cat "$work/check.log")"
xdotool key alt+Left
wait_for 10 eval '[ "$(size_of "$main")" = "$window_size" ]' || fail "Alt+Left leaves the window at $(size_of "$main")"
wait_for 10 picture_check in-window same "$work/second.ppm" "$work/in-window.ppm" "$width" "$height" ||
    fail "Alt+Left from full screen does not show the window's picture: $(cat "$work/check.log")"
xdotool key alt+Right
wait_for 10 eval '[ "$(size_of "$main")" = 800x600 ]' || fail "Alt+Right does not go back to full screen"
wait_for 10 picture_check full-again same "$work/full-picture.ppm" "$work/full-again.ppm" 800 600 ||
    fail "Alt+Right does not show the full screen's picture: $(cat "$work/check.log")"
echo "passed"
