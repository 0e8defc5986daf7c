# Shared by the saver's screen tests on X11 and on Wayland; sourced by a
# bash script that sets $render (fluxel-render), $work (its scratch folder)
# and $saver_pid (the saver running).

# The checksums of fluxel-render's pictures at every tick it can show, in
# $work/NAME.sums: the still picture (0) and ticks 1 to 255, after which
# the colours repeat.
#   render_ticks NAME SEED WIDTHxHEIGHT
render_ticks() {
    mkdir "$work/$1"
    for tick in $(seq 0 255); do
        "$render" --seed "$2" --size "$3" --ticks "$tick" "$work/$1/$tick.ppm"
    done
    (cd "$work/$1" && md5sum -- *.ppm) | awk '{ sub(/\.ppm$/, "", $2); print $1, $2 }' >"$work/$1.sums"
}

# Sets $tick to the tick of fluxel-render's pictures NAME (see
# render_ticks) that the screenshot $work/shot.ppm shows, or fails where it
# shows none of them.
#   tick_of_shot NAME
tick_of_shot() {
    local sum
    sum=$(md5sum <"$work/shot.ppm" | cut -d ' ' -f 1)
    # The still picture shows the colours of tick 254: the first one found.
    tick=$(awk -v sum="$sum" '$1 == sum { print $2; exit }' "$work/$1.sums")
    [ -n "$tick" ]
}

# Whether process PID has ended (a zombie counts).
has_ended() {
    [ ! -e "/proc/$1" ] || [ "$(awk '{ print $3 }' "/proc/$1/stat" 2>/dev/null)" = Z ]
}

# Stops the saver's server (or compositor) SERVER_PID, sends the saver
# SIGNAL, and prints the milliseconds until the saver ended (at most about
# 3000); the server goes on afterwards. The saver is not reaped.
#   milliseconds_to_end SIGNAL SERVER_PID
milliseconds_to_end() {
    kill -STOP "$2"
    # Long enough for the saver to be waiting on the server.
    sleep 0.5
    local sent deadline
    sent=$(date +%s%N)
    kill "-$1" "$saver_pid"
    deadline=$((SECONDS + 3))
    until has_ended "$saver_pid" || [ "$SECONDS" -gt "$deadline" ]; do sleep 0.05; done
    echo $((($(date +%s%N) - sent) / 1000000))
    kill -CONT "$2"
}
