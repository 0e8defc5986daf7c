#!/bin/bash
# fluxel-saver on Wayland, under its own headless sway: as --background the
# first output shows fluxel-render's picture of the same seed and size at
# one of its ticks, and the ticks move on; an output added later shows the
# picture that follows it, from the random state it left; a full-screen window covering it stops its drawing.
# As --overlay it shows the same over a window and ends with status 0 at a
# key. At scale 2 the picture has the output's size in device pixels.
# SIGTERM ends it with status 0 within a second also while the
# compositor is stopped, a lost connection with status 1; a compositor
# without the layer shell (weston) and no compositor at all are refused
# with one message and status 2.
#   saver_wayland_test.sh FLUXEL_SAVER FLUXEL_RENDER SEED_AFTER_PICTURE
set -euo pipefail

source "$(dirname "$0")/../../sway_session.sh"
source "$(dirname "$0")/saver_checks.sh"
for tool in grim wtype weston weston-flower md5sum; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing; run scripts/install-deps" >&2; exit 1; }
done

render=$2
work=$(mktemp -d)
saver_pid=""
fail() {
    echo "FAIL: $*" >&2
    exit 1
}
finish() {
    local status=$?
    if [ -n "$saver_pid" ]; then kill "$saver_pid" 2>/dev/null || true; wait "$saver_pid" 2>/dev/null || true; fi
    sway_stop
    if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "what the test made is kept in $work" >&2; fi
}
trap finish EXIT

render_ticks ticks 5 320x240
render_ticks next "$("$3" 5 320x240)" 320x240

# Runs the saver with ARGUMENTS as the session's user; $saver_pid is its
# process, its output goes to $work/saver.log.
start_saver() {
    : >"$work/saver.log"
    sway_spawn "$work/saver.log" "$saver" "$@"
    saver_pid=$sway_spawned
}

# The saver ends with status STATUS within SECONDS; its log is then $said.
#   check_end STATUS SECONDS WHY
check_end() {
    sway_wait_for "$2" has_ended "$saver_pid" || fail "fluxel-saver still runs $2 s after $3"
    local status=0
    wait "$saver_pid" || status=$?
    saver_pid=""
    said=$(cat "$work/saver.log")
    [ "$status" -eq "$1" ] || fail "fluxel-saver ends with status $status, not $1, after $3: $said"
}

# Sets $tick to the tick of fluxel-render's pictures NAME (ticks unless
# given) that OUTPUT shows, or fails where it shows none of them.
#   shown_tick OUTPUT [NAME]
shown_tick() {
    rm -f "$sway_dir/files/shot.ppm"
    sway_run grim -o "$1" -t ppm "$sway_dir/files/shot.ppm" 2>/dev/null || return 1
    cp "$sway_dir/files/shot.ppm" "$work/shot.ppm"
    tick_of_shot "${2:-ticks}"
}

shows_another_tick() {
    shown_tick "$1" "$2" && [ "$tick" != "$first" ]
}

# The output shows one of fluxel-render's ticks and, a moment later, another.
#   check_rotation OUTPUT WHAT [NAME]
check_rotation() {
    sway_wait_for 20 shown_tick "$1" "${3:-ticks}" ||
        fail "$2 shows no tick of fluxel-render's picture: $work/shot.ppm; $(cat "$work/saver.log")"
    first=$tick
    sway_wait_for 10 shows_another_tick "$1" "${3:-ticks}" ||
        fail "$2 shows tick $first of fluxel-render's picture, then no other"
    echo "  $2: fluxel-render's tick $first, then tick $tick"
}

# The times a process has waited: the saver waits once a frame, and for
# good while the compositor wants none.
waits() {
    awk '/^voluntary_ctxt_switches:/ { print $2 }' "/proc/$1/status"
}

saver=$(realpath "$1")

echo "no compositor: one message and status 2"
while IFS='|' read -r runtime message; do
    status=0
    env -u WAYLAND_DISPLAY -u WAYLAND_SOCKET XDG_RUNTIME_DIR="${runtime:+$work}" \
        "$saver" --background >"$work/out.log" 2>"$work/err.log" || status=$?
    [ "$status" -eq 2 ] && [ "$(cat "$work/err.log")" = "fluxel-saver: $message" ] && [ ! -s "$work/out.log" ] ||
        fail "without a compositor fluxel-saver ends with status $status: $(cat "$work/out.log" "$work/err.log")"
done <<'CASES'
set|cannot connect to the Wayland display 'wayland-0'
|cannot connect to the Wayland display 'wayland-0': XDG_RUNTIME_DIR is not set
CASES

echo "weston, without the layer shell: one message naming it and what to use instead, status 2"
sway_make_dir
saver=$(sway_reachable "$saver")
WAYLAND_DISPLAY=fluxel-weston
export WAYLAND_DISPLAY
sway_spawn "$work/weston.log" weston --backend=headless-backend.so --use-pixman --socket=fluxel-weston --idle-time=0
sway_wait_for 20 test -S "$XDG_RUNTIME_DIR/fluxel-weston" || fail "weston did not start: $(cat "$work/weston.log")"
for mode in --background --overlay; do
    status=0
    sway_run "$saver" "$mode" >"$work/out.log" 2>"$work/err.log" || status=$?
    [ "$status" -eq 2 ] && [ "$(wc -l <"$work/err.log")" -eq 1 ] && [ ! -s "$work/out.log" ] &&
        grep -q '^fluxel-saver: .*wlr-layer-shell.*full screen.*html' "$work/err.log" ||
        fail "on weston, fluxel-saver $mode ends with status $status: $(cat "$work/out.log" "$work/err.log")"
done
echo "  $(cat "$work/err.log")"
sway_stop
unset WAYLAND_DISPLAY

cat >"$work/config" <<'CONFIG'
xwayland disable
default_border none
for_window [title=".*"] fullscreen enable
CONFIG
sway_start "$work/config" 320x240
saver=$(sway_reachable "$saver")

echo "--background: fluxel-render's picture at its ticks on the first output"
start_saver --background --seed 5
check_rotation "$sway_output" "the wallpaper"

echo "covered by a full-screen window, the wallpaper draws nothing"
waits_in_two_seconds() {
    local before
    before=$(waits "$saver_pid")
    sleep 2
    echo $(($(waits "$saver_pid") - before))
}
visible=$(waits_in_two_seconds)
sway_spawn "$work/window.log" weston-flower
window_pid=$sway_spawned
covered() {
    sway_msg -t get_tree | grep -q '"fullscreen_mode": 1'
}
sway_wait_for 20 covered || fail "weston-flower did not go full screen: $(cat "$work/window.log")"
sleep 0.5
hidden=$(waits_in_two_seconds)
echo "  wake-ups in 2 s: $visible visible, $hidden covered"
[ "$visible" -ge 40 ] || fail "the visible wallpaper woke only $visible times in 2 s"
[ "$hidden" -le 4 ] || fail "the covered wallpaper woke $hidden times in 2 s"
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true
check_rotation "$sway_output" "the wallpaper uncovered"

echo "an output added later: the picture after the first"
sway_add_output 320x240 1
check_rotation "$sway_new_output" "the output added later" next
sway_msg output "$sway_new_output" disable >/dev/null
sway_msg focus output "$sway_output" >/dev/null

kill -TERM "$saver_pid"
check_end 0 1 SIGTERM
[ -z "$said" ] || fail "fluxel-saver --background wrote: $said"

echo "--overlay: over a window, fluxel-render's picture at its ticks, ended by a key"
sway_spawn "$work/window.log" weston-flower
window_pid=$sway_spawned
sway_wait_for 20 covered || fail "weston-flower did not go full screen: $(cat "$work/window.log")"
start_saver --overlay --seed 5 --speed -50
check_rotation "$sway_output" "the overlay"
sway_run wtype a
check_end 0 2 "a key"
[ -z "$said" ] || fail "fluxel-saver --overlay wrote: $said"
kill "$window_pid"
wait "$window_pid" 2>/dev/null || true

echo "an output at scale 2: one map cell a device pixel"
sway_set_output 320x240 2
start_saver --background --seed 5
check_rotation "$sway_output" "the wallpaper at scale 2"
kill -TERM "$saver_pid"
check_end 0 1 SIGTERM

echo "SIGTERM and SIGINT to the saver of a stopped compositor: status 0 within a second"
for signal in TERM INT; do
    start_saver --background --seed 5
    check_rotation "$sway_output" "the wallpaper"
    took=$(milliseconds_to_end "$signal" "$sway_pid")
    [ "$took" -le 1000 ] || fail "fluxel-saver ends $took ms after SIG$signal while sway is stopped"
    check_end 0 1 "SIG$signal"
done

echo "the compositor gone: status 1 and one message"
start_saver --background --seed 5
check_rotation "$sway_output" "the wallpaper"
kill -KILL "$sway_pid"
check_end 1 5 "sway was killed"
[ "$(echo "$said" | wc -l)" -eq 1 ] && [[ $said == "fluxel-saver: "*Wayland* ]] ||
    fail "when sway goes, fluxel-saver says: $said"
echo "  $said"

echo "saver wayland test passed"
