# Runs a command until it succeeds, for at most $1 seconds. Sourced by the
# test sessions.
wait_for() {
    local deadline=$((SECONDS + $1))
    shift
    until "$@"; do
        [ "$SECONDS" -lt "$deadline" ] || return 1
        sleep 0.1
    done
}
