# Shared by the tests that run a real program under its own headless sway:
# start the compositor as a plain user with its own runtime folder, run
# clients as that user, change the output, and stop it all. Sourced by a
# bash script; every name it defines starts with sway_, but for wait_for
# (tests/wait_for.sh), which sway_wait_for names too.
#
#   sway_start CONFIG [WIDTHxHEIGHT [SCALE]]
#       starts sway with CONFIG (a file; "xwayland disable" in it spares the
#       Xwayland start) on one output of that mode (1280x1024 unless given)
#       and scale (1), and waits until it takes requests. It sets and
#       exports WAYLAND_DISPLAY, XDG_RUNTIME_DIR and SWAYSOCK, and sets
#       sway_user (the user clients run as), sway_output (the output's name)
#       and sway_dir (a folder that user owns: HOME, XDG_CONFIG_HOME,
#       XDG_CACHE_HOME and TMPDIR of the clients lie in it). Where wtype is
#       installed, the seat has a keyboard from the start, as a desktop's
#       has: a headless seat has none, a client binds none, and the keys a
#       wtype sends while its own keyboard comes and goes are lost.
#   sway_run CMD...         runs CMD as sway_user, with the session's
#                           environment, and waits for it
#   sway_spawn LOG CMD...   the same in the background, its output appended
#                           to LOG; sets sway_spawned to its process id
#   sway_msg ARGS...        swaymsg ARGS
#   sway_set_output MODE SCALE   e.g. 1920x1080 1.5
#   sway_add_output MODE SCALE   one output more, right of the others; sets
#                           sway_new_output to its name
#   sway_reachable FILE     prints a path of FILE that sway_user can read
#                           and run: FILE itself, or a copy in sway_dir
#   sway_stop               ends what sway_spawn started, then sway, and
#                           removes sway_dir; safe to call twice
#
# As root (as CI runs the tests) the session runs as $FLUXEL_TEST_USER,
# else as nobody; as anyone else, as that user.

for sway_tool in sway swaymsg setpriv; do
    command -v "$sway_tool" >/dev/null || { echo "FAIL: $sway_tool is missing; run scripts/install-deps" >&2; exit 1; }
done

sway_pid=""
sway_dir=""
sway_spawned_pids=()

if [ "$(id -u)" -eq 0 ]; then
    sway_user=${FLUXEL_TEST_USER:-nobody}
    id "$sway_user" >/dev/null 2>&1 || { echo "FAIL: no user $sway_user to run sway as" >&2; exit 1; }
else
    sway_user=$(id -un)
fi

# The clients' environment: nothing of the caller's display or home.
sway_environment() {
    printf '%s\n' HOME="$sway_dir/home" XDG_CONFIG_HOME="$sway_dir/home/.config" \
        XDG_CACHE_HOME="$sway_dir/home/.cache" TMPDIR="$sway_dir/tmp" \
        XDG_RUNTIME_DIR="$XDG_RUNTIME_DIR"
    [ -z "${WAYLAND_DISPLAY:-}" ] || echo WAYLAND_DISPLAY="$WAYLAND_DISPLAY"
    [ -z "${SWAYSOCK:-}" ] || echo SWAYSOCK="$SWAYSOCK"
}

# The command that runs what follows it as sway_user, with the session's
# environment; each part exec()s the next, so the process id is the client's.
sway_prefix() {
    local -a environment
    mapfile -t environment < <(sway_environment)
    sway_command=(env -u DISPLAY -u WAYLAND_DISPLAY -u SWAYSOCK "${environment[@]}")
    if [ "$(id -u)" -eq 0 ] && [ "$sway_user" != root ]; then
        sway_command+=(setpriv --reuid="$sway_user" --regid="$(id -g "$sway_user")" --clear-groups --)
    fi
}

sway_run() {
    sway_prefix
    "${sway_command[@]}" "$@"
}

sway_spawn() {
    local log=$1
    shift
    sway_prefix
    (exec "${sway_command[@]}" "$@" >>"$log" 2>&1) &
    sway_spawned=$!
    sway_spawned_pids+=("$sway_spawned")
}

sway_msg() {
    sway_run swaymsg "$@"
}

source "$(dirname "${BASH_SOURCE[0]}")/wait_for.sh"
sway_wait_for() {
    wait_for "$@"
}

# A folder the user owns, under a parent it can pass through: the system's
# temporary folder where the caller's is closed to it (a root's home).
sway_make_dir() {
    local parent=${TMPDIR:-/tmp}
    [ -d "$parent" ] || parent=/tmp
    sway_dir=$(mktemp -d "$parent/sway.XXXXXX")
    if [ "$(id -u)" -eq 0 ]; then
        chown "$sway_user:$(id -g "$sway_user")" "$sway_dir"
        if ! setpriv --reuid="$sway_user" --regid="$(id -g "$sway_user")" --clear-groups test -w "$sway_dir" 2>/dev/null; then
            rmdir "$sway_dir"
            sway_dir=$(mktemp -d /tmp/sway.XXXXXX)
            chown "$sway_user:$(id -g "$sway_user")" "$sway_dir"
        fi
    fi
    chmod 0700 "$sway_dir"
    XDG_RUNTIME_DIR=$sway_dir/runtime
    export XDG_RUNTIME_DIR
    unset WAYLAND_DISPLAY SWAYSOCK
    sway_run mkdir -m 0700 "$sway_dir/runtime" "$sway_dir/home" "$sway_dir/home/.config" \
        "$sway_dir/home/.cache" "$sway_dir/tmp" "$sway_dir/files"
}

sway_takes_requests() {
    local socket
    if [ -z "${SWAYSOCK:-}" ]; then
        socket=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'sway-ipc.*.sock' -print -quit)
        [ -n "$socket" ] || return 1
        SWAYSOCK=$socket
    fi
    if [ -z "${WAYLAND_DISPLAY:-}" ]; then
        socket=$(find "$XDG_RUNTIME_DIR" -maxdepth 1 -name 'wayland-*' -type s -printf '%f\n' -quit)
        [ -n "$socket" ] || return 1
        WAYLAND_DISPLAY=$socket
    fi
    sway_output=$(sway_output_names 2>/dev/null | head -n 1)
    [ -n "$sway_output" ]
}

sway_start() {
    local config=$1 mode=${2:-1280x1024} scale=${3:-1}
    sway_make_dir
    # The caller's configuration, then the output.
    {
        cat "$config"
        echo "output * resolution $mode scale $scale"
    } >"$sway_dir/files/config"
    sway_prefix
    (WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        exec "${sway_command[@]}" sway -c "$sway_dir/files/config" >"$sway_dir/files/sway.log" 2>&1) &
    sway_pid=$!
    if ! wait_for 30 sway_takes_requests; then
        echo "FAIL: sway did not start: $(cat "$sway_dir/files/sway.log")" >&2
        exit 1
    fi
    export WAYLAND_DISPLAY SWAYSOCK
    if command -v wtype >/dev/null; then
        sway_spawn "$sway_dir/files/keyboard.log" wtype -s 100000000
        wait_for 10 eval 'sway_msg -t get_seats | grep -q "\"type\": \"keyboard\""' || {
            echo "FAIL: sway's seat got no keyboard: $(cat "$sway_dir/files/keyboard.log")" >&2
            exit 1
        }
    fi
}

sway_set_output() {
    sway_msg output "$sway_output" resolution "$1" scale "$2" >/dev/null
}

sway_output_names() {
    sway_msg -t get_outputs -r | sed -n 's/^ *"name": "\([^"]*\)".*/\1/p'
}

sway_add_output() {
    local before
    before=$(sway_output_names)
    sway_msg create_output >/dev/null
    sway_new_output=$(sway_output_names | grep -vxF "$before" | head -n 1)
    [ -n "$sway_new_output" ] || { echo "FAIL: sway made no output" >&2; exit 1; }
    sway_msg output "$sway_new_output" resolution "$1" scale "$2" >/dev/null
}

sway_reachable() {
    if sway_run test -r "$1" -a -x "$1" 2>/dev/null; then
        echo "$1"
        return
    fi
    local copy
    copy=$sway_dir/files/$(basename "$1")
    cp "$1" "$copy"
    chmod a+rx "$copy" "$sway_dir/files"
    echo "$copy"
}

# setpriv execs its command, so the process ids are those of the clients.
sway_stop() {
    local pid
    for pid in "${sway_spawned_pids[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
    sway_spawned_pids=()
    if [ -n "$sway_pid" ]; then
        kill "$sway_pid" 2>/dev/null || true
        wait "$sway_pid" 2>/dev/null || true
    fi
    sway_pid=""
    [ -n "$sway_dir" ] && rm -rf "$sway_dir"
    sway_dir=""
}
