#!/bin/bash
# What fluxel-saver costs as a Wayland wallpaper beside its X11 root window,
# at 1280x1024 each: its CPU time over the same seconds as --root on its own
# Xvfb, as --background on its own headless sway, and as --background while
# a full-screen window covers it; and the ratios against the goals.
#   saver_wayland_cpu.sh FLUXEL_SAVER [SECONDS]
set -euo pipefail

saver=$1
seconds=${2:-10}
here=$(dirname "$0")
source "$here/../tests/app/x_session.sh"
source "$here/../tests/sway_session.sh"
work=$(mktemp -d)
saver_pid=""
stop_saver() {
    if [ -n "$saver_pid" ]; then kill "$saver_pid" 2>/dev/null || true; wait "$saver_pid" 2>/dev/null || true; fi
    saver_pid=""
}
trap 'stop_saver; stop_all; sway_stop; rm -rf "$work"' EXIT

size=1280x1024

# Nanoseconds a process has run, all its threads.
cpu_nanoseconds() {
    local total=0 thread
    for thread in /proc/"$1"/task/*/schedstat; do
        total=$((total + $(cut -d ' ' -f 1 "$thread")))
    done
    echo "$total"
}

# Prints the share of a core the process took over $seconds seconds.
cpu_share() {
    local before after
    before=$(cpu_nanoseconds "$1")
    sleep "$seconds"
    after=$(cpu_nanoseconds "$1")
    awk -v used=$((after - before)) -v seconds="$seconds" 'BEGIN { printf "%.2f", 100 * used / 1e9 / seconds }'
}

start_x 24 "$size"
env -u XSCREENSAVER_WINDOW "$saver" --root --seed 42 >"$work/saver.log" 2>&1 &
saver_pid=$!
sleep 2 # past the first picture
kill -0 "$saver_pid" 2>/dev/null || fail "fluxel-saver --root ended: $(cat "$work/saver.log")"
root=$(cpu_share "$saver_pid")
stop_saver
stop_all

printf 'xwayland disable\ndefault_border none\nfor_window [title=".*"] fullscreen enable\n' >"$work/config"
sway_start "$work/config" "$size"
sway_spawn "$work/saver.log" "$(sway_reachable "$saver")" --background --seed 42
saver_pid=$sway_spawned
sleep 2
kill -0 "$saver_pid" 2>/dev/null || fail "fluxel-saver --background ended: $(cat "$work/saver.log")"
background=$(cpu_share "$saver_pid")
sway_spawn "$work/window.log" weston-flower
covered() {
    sway_msg -t get_tree | grep -q '"fullscreen_mode": 1'
}
sway_wait_for 20 covered || fail "weston-flower did not go full screen: $(cat "$work/window.log")"
sleep 1
hidden=$(cpu_share "$saver_pid")

awk -v root="$root" -v background="$background" -v hidden="$hidden" -v size="$size" -v seconds="$seconds" 'BEGIN {
    printf "fluxel-saver at %s, %d s each, CPU in %% of a core\n", size, seconds
    printf "--root on Xvfb:                 %6.2f\n", root
    printf "--background on sway:           %6.2f\n", background
    printf "--background covered:           %6.2f\n", hidden
    printf "background / root:              %6.2f (goal at most 1.2)\n", (root > 0 ? background / root : 0)
    printf "covered / visible:              %6.3f (goal at most 0.1)\n", (background > 0 ? hidden / background : 0)
}'
