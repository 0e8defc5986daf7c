#!/bin/bash
# What fluxel-saver costs beside the X server that receives its frames, on
# the root window of a 1920x1080 screen: the CPU time of the saver and of its
# own Xvfb over the same seconds of rotation, their ratio, and the ticks a
# second that were reached (one tick every 20 ms is the aim).
#   saver_cpu.sh FLUXEL_SAVER [SECONDS]
set -euo pipefail

saver=$1
seconds=${2:-10}
source "$(dirname "$0")/../tests/app/x_session.sh"
work=$(mktemp -d)
saver_pid=""
trap 'if [ -n "$saver_pid" ]; then kill "$saver_pid" 2>/dev/null || true; wait "$saver_pid" 2>/dev/null || true; fi
      stop_all; rm -rf "$work"' EXIT

width=1920 height=1080

# User and system time of a process, all its threads, in clock ticks.
cpu_ticks() {
    awk '{ print $14 + $15 }' "/proc/$1/stat"
}

# The saver writes to the X server once a tick: the shared-memory put.
write_calls() {
    awk '/^syscw:/ { print $2 }' "/proc/$1/io"
}

start_x 24 "${width}x$height"
env -u XSCREENSAVER_WINDOW "$saver" -root --seed 42 >"$work/saver.log" 2>&1 &
saver_pid=$!
sleep 2 # past the first picture
kill -0 "$saver_pid" 2>/dev/null || fail "fluxel-saver ended: $(cat "$work/saver.log")"

start=$(date +%s.%N)
saver_before=$(cpu_ticks "$saver_pid") xvfb_before=$(cpu_ticks "$xvfb_pid") writes_before=$(write_calls "$saver_pid")
sleep "$seconds"
saver_after=$(cpu_ticks "$saver_pid") xvfb_after=$(cpu_ticks "$xvfb_pid") writes_after=$(write_calls "$saver_pid")
end=$(date +%s.%N)

awk -v start="$start" -v end="$end" -v hz="$(getconf CLK_TCK)" \
    -v saver=$((saver_after - saver_before)) -v xvfb=$((xvfb_after - xvfb_before)) \
    -v writes=$((writes_after - writes_before)) -v size="${width}x$height" 'BEGIN {
    elapsed = end - start
    printf "fluxel-saver -root at %s over %.1f s\n", size, elapsed
    printf "fluxel-saver CPU: %5.1f %% of a core\n", 100 * saver / hz / elapsed
    printf "Xvfb CPU:         %5.1f %% of a core\n", 100 * xvfb / hz / elapsed
    printf "ratio:            %5.2f (fluxel-saver / Xvfb; goal at most 1)\n", (xvfb > 0 ? saver / xvfb : 0)
    printf "ticks:            %5.1f a second (aim 50)\n", writes / elapsed
}'
