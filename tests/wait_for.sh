# Runs a command until it succeeds, for at most $1 seconds. Sourced by the
# test sessions. The deadline is kept in microseconds: with bash's whole
# SECONDS a wait of one second could end at once.
wait_for() {
    local deadline=$(($(epoch_microseconds) + $1 * 1000000))
    shift
    until "$@"; do
        [ "$(epoch_microseconds)" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}

# Microseconds since the epoch, in any locale's notation.
epoch_microseconds() {
    echo "${EPOCHREALTIME//[!0-9]/}"
}
