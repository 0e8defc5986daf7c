#!/bin/bash
# fluxel-saver on its own Xvfb: on the root window, with and without shared
# memory, its screen is fluxel-render's picture of the same seed and size at
# one of its ticks, and the ticks move on, backwards at the pace --speed
# asks for too; --fps shows the frame rate; it draws into a window named by
# --window-id (a new picture when the window grows) or by XSCREENSAVER_WINDOW
# (of a 32-bit visual), and ends with status 0 on SIGTERM and SIGINT (within
# a second, also while its X server is stopped), when that window is
# destroyed, and when its own window (of class fluxel-saver) is closed.
# It refuses bad arguments and visuals other than 24- or 32-bit TrueColor
# with one message and status 2.
#   saver_screen_test.sh FLUXEL_SAVER FLUXEL_RENDER X_TEST_WINDOW
set -euo pipefail

saver=$1
render=$2
test_window=$3
source "$(dirname "$0")/../../app/x_session.sh"
source "$(dirname "$0")/saver_checks.sh"
saver_pid="" window_pid=""
stop_own() {
    for pid in $saver_pid $window_pid; do kill "$pid" 2>/dev/null || true; wait "$pid" 2>/dev/null || true; done
}
start_work
unset XSCREENSAVER_WINDOW

# Sets $tick to the tick of NAME's pictures that the window shows.
#   shown_tick NAME WINDOW
shown_tick() {
    import -window "$2" -depth 8 "ppm:$work/shot.ppm" 2>/dev/null || return 1
    tick_of_shot "$1"
}

shows_another_tick() {
    shown_tick "$1" "$2" && [ "$tick" != "$first" ]
}

shows_no_tick() {
    ! shown_tick "$1" "$2"
}

# The window shows one of NAME's ticks and, a moment later, another.
#   check_rotation NAME WINDOW WHAT
check_rotation() {
    wait_for 20 shown_tick "$1" "$2" || fail "$3 does not show any tick of fluxel-render's picture: $work/shot.ppm"
    first=$tick
    cp "$work/shot.ppm" "$work/$1-first.ppm"
    wait_for 10 shows_another_tick "$1" "$2" ||
        fail "$3 shows tick $first of fluxel-render's picture but no other tick after it"
    echo "  $3: fluxel-render's tick $first, then tick $tick"
}

# The saver ends with status 0 within seconds.
#   check_clean_end WHY
check_clean_end() {
    wait_for 10 has_ended "$saver_pid" || fail "fluxel-saver still runs after $1"
    local status=0
    wait "$saver_pid" || status=$?
    saver_pid=""
    [ "$status" -eq 0 ] || fail "fluxel-saver ends with status $status after $1: $(cat "$work/saver.log")"
    [ ! -s "$work/saver.log" ] || fail "fluxel-saver wrote: $(cat "$work/saver.log")"
}

start_saver() {
    "$saver" "$@" >"$work/saver.log" 2>&1 &
    saver_pid=$!
}

echo "bad arguments: one message and status 2"
while read -r -a arguments; do
    status=0
    "$saver" "${arguments[@]}" >"$work/out.log" 2>"$work/err.log" || status=$?
    [ "$status" -eq 2 ] || fail "fluxel-saver ${arguments[*]} ends with status $status, not 2"
    [[ $(head -n 1 "$work/err.log") == "fluxel-saver: "?* ]] && [ "$(wc -l <"$work/err.log")" -le 2 ] &&
        [ ! -s "$work/out.log" ] || fail "fluxel-saver ${arguments[*]} says: $(cat "$work/out.log" "$work/err.log")"
done <<'CASES'
--interval 0
--palette nosuch
--window-id 0x
--seed 1 picture.png
--frobnicate
CASES
status=0
XSCREENSAVER_WINDOW=nowindow "$saver" >/dev/null 2>"$work/err.log" || status=$?
[ "$status" -eq 2 ] || fail "a bad XSCREENSAVER_WINDOW gives status $status, not 2"

render_ticks root 5 320x240
render_ticks window 7 200x150

echo "the root window with shared memory, ended by SIGTERM"
start_x 24 320x240
start_saver -root --seed 5
check_rotation root root "the root window"
kill -TERM "$saver_pid"
check_clean_end SIGTERM

# Ticks in 1..255, the still picture as the tick whose colours it shows.
tick_of() {
    if [ "$1" -eq 0 ]; then echo 254; else echo "$1"; fi
}

echo "--speed -5: backwards, five of fluxel-render's ticks a second"
start_saver -root --seed 5 --speed -5
check_rotation root root "the root window at --speed -5"
sleep 2
wait_for 5 shown_tick root root || fail "--speed -5 shows no tick of fluxel-render's picture: $work/shot.ppm"
back=$((($(tick_of "$first") - $(tick_of "$tick") + 255) % 255))
[ "$back" -ge 5 ] && [ "$back" -le 20 ] ||
    fail "--speed -5 went from tick $first to tick $tick in about 2 s: $back ticks back, not about 10"
echo "  $back ticks back in about 2 s"
kill -TERM "$saver_pid"
check_clean_end SIGTERM

echo "--fps: the frame rate in white on black in the lower left corner"
start_saver -root --seed 5 --fps
shows_frame_rate() {
    import -window root -depth 8 -crop 66x11+0+229 "ppm:$work/fps.ppm" 2>/dev/null || return 1
    local colours
    colours=$(convert "$work/fps.ppm" -format %c histogram:info:)
    [[ $colours == *"(255,255,255)"* && $colours == *"(0,0,0)"* ]]
}
wait_for 10 shows_frame_rate || fail "--fps shows no frame rate in the lower left corner: $work/fps.ppm"
kill -TERM "$saver_pid"
check_clean_end SIGTERM
stop_all

echo "the root window without shared memory, ended by SIGINT"
start_x 24 320x240 -extension MIT-SHM
start_saver --root --seed 5
check_rotation root root "the root window without MIT-SHM"
kill -INT "$saver_pid"
check_clean_end SIGINT

# The socket to a stopped server fills within a tick; both signals still end
# the saver at once, not when the server reads again.
echo "the root window without shared memory, its server stopped: SIGTERM and SIGINT end it within a second"
for signal in TERM INT; do
    start_saver --root --seed 5
    check_rotation root root "the root window without MIT-SHM"
    took=$(milliseconds_to_end "$signal" "$xvfb_pid")
    [ "$took" -le 1000 ] || fail "fluxel-saver ends $took ms after SIG$signal while its X server is stopped"
    check_clean_end "SIG$signal to a stopped server"
done

# Makes a window with x_test_window create ARGUMENTS: $window is its id,
# $window_pid the process that keeps it. The id file starts anew: an id
# left from a window gone makes import wait for a click on some window.
create_window() {
    rm -f "$work/window-id"
    "$test_window" create "$@" >"$work/window-id" &
    window_pid=$!
    wait_for 10 grep -q '^0x' "$work/window-id" || fail "x_test_window made no window"
    window=$(cat "$work/window-id")
}

echo "a window named by --window-id, ended by destroying it"
create_window 200x150
start_saver --window-id "$window" --seed 7
check_rotation window "$window" "the window --window-id names"
# Grown, it gets a new picture of its new size: no corner of the white background shows.
xdotool windowsize --sync "$window" 260 190
shows_new_size() {
    import -window "$window" -depth 8 "ppm:$work/grown.ppm" 2>/dev/null || return 1
    local seen
    seen=$(convert "$work/grown.ppm" -format '%wx%h %[pixel:p{259,189}]' info:)
    [[ $seen == "260x190 "* && $seen != *" srgb(255,255,255)" ]]
}
wait_for 10 shows_new_size || fail "the window grown to 260x190 shows no picture of that size: $work/grown.ppm"
"$test_window" destroy "$window"
check_clean_end "its window was destroyed"
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
window_pid=""

echo "XScreenSaver's way: XSCREENSAVER_WINDOW with --root, a window of a 32-bit visual"
create_window 200x150 32
XSCREENSAVER_WINDOW=$window start_saver --root --seed 7 --interval 1
check_rotation window "$window" "the window XSCREENSAVER_WINDOW names"
# The picture after the first is made from the random state the first leaves.
wait_for 10 shows_no_tick window "$window" || fail "no new picture after --interval 1"
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
window_pid=""
check_clean_end "its window's owner ended"

echo "a window of its own, closed as a window manager closes it"
start_saver --seed 3
find_saver_window() {
    own=$(xdotool search --onlyvisible --name '^fluxel-saver$' 2>/dev/null | head -n 1)
    [ -n "$own" ]
}
wait_for 20 find_saver_window || fail "no window named fluxel-saver appeared: $(cat "$work/saver.log")"
[ "$(xwininfo -id "$own" | awk '/Width:/ { w = $2 } /Height:/ { h = $2 } END { print w "x" h }')" = 600x588 ] ||
    fail "the saver's own window is not 600x588: $(xwininfo -id "$own")"
[ "$(xprop -id "$own" WM_CLASS)" = 'WM_CLASS(STRING) = "fluxel-saver", "fluxel-saver"' ] ||
    fail "the saver's own window has not the class fluxel-saver: $(xprop -id "$own" WM_CLASS)"
"$test_window" close "$own"
check_clean_end "its window was closed"
stop_all

echo "a 16-bit screen: refused with status 2"
start_x 16 320x240
status=0
"$saver" -root >/dev/null 2>"$work/err.log" || status=$?
[ "$status" -eq 2 ] && grep -q '16-bit TrueColor visual; fluxel-saver draws only on 24- or 32-bit TrueColor' "$work/err.log" ||
    fail "on a 16-bit screen fluxel-saver ends with status $status: $(cat "$work/err.log")"

echo "saver screen test passed"
