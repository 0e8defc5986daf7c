#!/bin/bash
# What a colour rotation in full screen costs the real program as a native
# Wayland client under a headless sway, beside the same on Xvfb with
# openbox, measured one after the other on one 1920x1080 screen: the CPU
# time of fluxel over the same seconds of rotation, and their ratio.
#   wayland_rotation_cpu.sh FLUXEL [SECONDS]
set -euo pipefail

fluxel=$1
seconds=${2:-10}
here=$(dirname "$0")
source "$here/../tests/app/x_session.sh"
source "$here/../tests/sway_session.sh"
work=$(mktemp -d)
trap 'sway_stop; stop_all; rm -rf "$work"' EXIT

width=1920 height=1080

# User and system time of a process, all its threads, in clock ticks.
cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}
# The share of a core process $1 takes over the next $seconds seconds.
core_share() {
    local before after start end
    start=$(date +%s.%N) before=$(cpu_ticks "$1")
    sleep "$seconds"
    end=$(date +%s.%N) after=$(cpu_ticks "$1")
    awk -v ticks=$((after - before)) -v hz="$(getconf CLK_TCK)" -v start="$start" -v end="$end" \
        'BEGIN { printf "%.1f", 100 * ticks / hz / (end - start) }'
}
full_screen_caption=" / $((width * height)) Pixel"

echo "rotation in full screen at ${width}x$height over $seconds s, one after the other"

start_x 24 "${width}x$height"
start_wm
start_fluxel
wait_for 30 find_main_window || fail "no fluxel window appeared on Xvfb"
xdotool windowactivate --sync "$main" key --window "$main" alt+f
sleep 0.5
xdotool key --window "$main" F11
wait_for 30 eval '[[ $(xdotool getwindowname "$main") == *"$full_screen_caption" ]]' ||
    fail "no full-screen picture on Xvfb: $(xdotool getwindowname "$main")"
sleep 2 # past the first ticks
x11=$(core_share "$fluxel_pid")
stop_all

printf 'xwayland disable\ndefault_border none\nfor_window [app_id=".*"] floating enable\n' >"$work/config"
sway_start "$work/config" "${width}x$height" 1
sway_spawn "$work/fluxel.log" env QT_QPA_PLATFORM=wayland "$(sway_reachable "$fluxel")"
wayland_pid=$sway_spawned
caption() {
    sway_msg -t get_tree | sed -n 's/^ *"name": "\(Fluxel[^"]*\)",$/\1/p' | head -n 1 | sed 's#\\/#/#g'
}
wait_for 30 eval '[[ "$(caption)" == *" Pixel" ]]' || fail "no fluxel window appeared on sway"
sway_run wtype -M alt f -m alt
sleep 0.5
sway_run wtype -k F11
wait_for 30 eval '[[ "$(caption)" == *"$full_screen_caption" ]]' || fail "no full-screen picture on sway: $(caption)"
sleep 2
wayland=$(core_share "$wayland_pid")

awk -v x11="$x11" -v wayland="$wayland" 'BEGIN {
    printf "fluxel on Xvfb:  %5.1f %% of a core\n", x11
    printf "fluxel on sway:  %5.1f %% of a core\n", wayland
    printf "ratio:           %5.2f (sway / Xvfb)\n", (x11 > 0 ? wayland / x11 : 0)
}'
