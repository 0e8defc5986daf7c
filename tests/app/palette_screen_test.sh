#!/bin/bash
# The palette editor as a user meets it: the real program on its own Xvfb
# with openbox opens a picture, the editor (Ctrl+P) gets a stop moved and
# the colours run there and back, "OK" shows the gradient on the picture,
# and Ctrl+S saves exactly what is shown, recorded so that the command in
# the record makes the same picture again with no file beside it.
#   palette_screen_test.sh FLUXEL FLUXEL_RENDER SCREEN_CHECK
set -euo pipefail

fluxel=$1
render=$2
check=$3
source "$(dirname "$0")/x_session.sh"
start_work

start_x 24 1280x1024
start_wm
"$render" --seed 42 --size 300x200 --factor 3 --palette topo "$work/wolke.png" 2>/dev/null
start_fluxel "$work/wolke.png"
wait_for 30 find_main_window || fail "no window with a render caption appeared: $(cat "$work/fluxel.log")"
wait_for 10 picture_check opened equal "$work/wolke.png" "$work/opened.ppm" 300 200 ||
    fail "the picture opened is not on screen: $(cat "$work/check.log")"

echo "Ctrl+P opens the editor; a stop added, moved and run there and back shows on the picture"
xdotool windowactivate --sync "$main" key ctrl+p
wait_for 10 find_dialog "Palette bearbeiten" || fail "Ctrl+P brought no editor: $(cat "$work/fluxel.log")"
editor=$dialog
# Out of the picture's way, so that the shots show the picture.
xdotool windowmove --sync "$editor" 600 800
# The bar has the keyboard: a stop halfway to the next, moved 30 entries on.
xdotool windowfocus --sync "$editor" key Insert shift+Right shift+Right shift+Right alt+h
wait_for 10 picture_check edited differ "$work/opened.ppm" "$work/edited.ppm" 300 200 ||
    fail "the edit does not show on the picture: $(cat "$work/check.log")"
# Until the last key has shown: two shots apart agree.
settled() {
    screenshot edited && sleep 0.3 && picture_check settled same "$work/edited.ppm" "$work/settled.ppm" 300 200
}
wait_for 10 settled || fail "the picture does not settle while the editor is open: $(cat "$work/check.log")"
xdotool windowfocus --sync "$editor" key Return
wait_for 10 eval '! is_viewable "$editor"' || fail "OK left the editor open"
wait_for 10 picture_check accepted same "$work/edited.ppm" "$work/accepted.ppm" 300 200 ||
    fail "after OK the picture is not as edited: $(cat "$work/check.log")"

echo "Ctrl+S saves the gradient's picture, and its record makes it again"
xdotool windowactivate --sync "$main" key ctrl+s
enter_path "Bild speichern" "$work/verlauf.png" Return
wait_for 10 test -s "$work/verlauf.png" || fail "nothing was saved: $(cat "$work/fluxel.log")"
"$check" equal "$work/verlauf.png" "$work/accepted.ppm" 300 200 >"$work/check.log" ||
    fail "the saved PNG is not the picture on screen: $(cat "$work/check.log")"
record=$(pngcheck -t "$work/verlauf.png")
grep -q '^    gradient:0=#' <<<"$record" || fail "the record names no gradient: $record"
grep -q '^    there and back$' <<<"$record" || fail "the record has no mirror: $record"
command=$(grep -A1 '^Command:' <<<"$record" | tail -n 1 | sed 's/^    //')
[[ $command == fluxel-render\ * ]] || fail "the record holds no command: $record"
mv "$work/verlauf.png" "$work/saved.png"
(cd "$work" && eval "'$render' ${command#fluxel-render }" 2>/dev/null) || fail "the recorded command failed: $command"
cmp -s "$work/saved.png" "$work/verlauf.png" || fail "the recorded command does not make the same file: $command"
echo "palette screen test passed"
