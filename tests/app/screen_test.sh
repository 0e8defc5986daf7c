#!/bin/bash
# The real program on a real X server, seen as a person sees it: each run
# starts its own Xvfb, starts fluxel on it, reads window titles with xdotool
# and xprop, takes screenshots with ImageMagick's import and judges them with
# screen_check.
#   screen_test.sh FLUXEL SCREEN_CHECK
set -euo pipefail

fluxel=$1
check=$2
for tool in Xvfb xdotool xprop xwininfo xdpyinfo import; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing; run scripts/install-deps" >&2; exit 1; }
done

work=$(mktemp -d)
xvfb_pid=""
fluxel_pid=""

stop_all() {
    if [ -n "$fluxel_pid" ]; then kill "$fluxel_pid" 2>/dev/null || true; wait "$fluxel_pid" 2>/dev/null || true; fi
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    fluxel_pid=""
    xvfb_pid=""
}
finish() {
    local status=$?
    stop_all
    if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "screenshots and logs kept in $work" >&2; fi
}
trap finish EXIT

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# Runs a command until it succeeds, for at most $1 seconds.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# Xvfb picks a free display itself and writes its number once it is ready.
start_x() {
    local depth=$1
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "1280x1024x$depth" -nolisten tcp 3>"$work/display" >"$work/xvfb-$depth.log" 2>&1 &
    xvfb_pid=$!
    wait_for 20 grep -q '^[0-9][0-9]*$' "$work/display" || fail "Xvfb did not start"
    DISPLAY=:$(head -n 1 "$work/display")
    export DISPLAY
    # A loaded machine has been seen to refuse the first connection.
    wait_for 20 xdpyinfo >/dev/null 2>&1 || fail "Xvfb on $DISPLAY takes no connections"
}

# A scale factor in the environment must not change the window's pixels.
start_fluxel() {
    QT_QPA_PLATFORM=xcb QT_SCALE_FACTOR=2 XDG_RUNTIME_DIR="$work" "$fluxel" >>"$work/fluxel.log" 2>&1 &
    fluxel_pid=$!
}

caption_form='^Fluxel [0-9.,E-]+ ms / [0-9.,E-]+ ms / 352800 Pixel$'

shows_caption() {
    [[ $(xdotool getwindowname "$1" 2>/dev/null) =~ $caption_form ]]
}

# The one visible window whose title is the caption of a rendered picture.
find_main_window() {
    main=$(xdotool search --onlyvisible --name ' Pixel$' 2>/dev/null | head -n 1)
    [ -n "$main" ]
}

screenshot() {
    import -window "$main" -depth 8 "ppm:$work/$1.ppm"
}

picture_check() {
    screenshot "$1" && "$check" "${@:2}" >"$work/check.log"
}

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
