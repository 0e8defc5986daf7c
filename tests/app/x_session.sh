# Shared by the tests that run the real fluxel on their own Xvfb: start the
# server and the program, find the main window by its caption, and judge
# screenshots with screen_check. Sourced by a bash script that sets $fluxel
# (the program) and $check (screen_check); start_work gives it $work.

for tool in Xvfb xdotool xprop xwininfo xdpyinfo import; do
    command -v "$tool" >/dev/null || { echo "FAIL: $tool is missing; run scripts/install-deps" >&2; exit 1; }
done

xvfb_pid=""
wm_pid=""
fluxel_pid=""

stop_fluxel() {
    if [ -n "$fluxel_pid" ]; then kill "$fluxel_pid" 2>/dev/null || true; wait "$fluxel_pid" 2>/dev/null || true; fi
    fluxel_pid=""
}

stop_all() {
    stop_fluxel
    if [ -n "$wm_pid" ]; then kill "$wm_pid" 2>/dev/null || true; wait "$wm_pid" 2>/dev/null || true; fi
    wm_pid=""
    if [ -n "$xvfb_pid" ]; then kill "$xvfb_pid" 2>/dev/null || true; wait "$xvfb_pid" 2>/dev/null || true; fi
    xvfb_pid=""
}

fail() {
    echo "FAIL: $*" >&2
    exit 1
}

# A scratch folder, $work, for what the test makes: removed when the test
# passes, kept and named when it fails. What the session started is
# stopped either way, after stop_own, where the test defines one for its own.
start_work() {
    work=$(mktemp -d)
    trap finish_work EXIT
}
finish_work() {
    local status=$?
    if declare -F stop_own >/dev/null; then stop_own; fi
    stop_all
    if [ "$status" -eq 0 ]; then rm -rf "$work"; else echo "what the test made is kept in $work" >&2; fi
}

source "$(dirname "${BASH_SOURCE[0]}")/../wait_for.sh"

# Xvfb picks a free display itself and writes its number once it is ready.
# -noreset: a server resets when its last client leaves, and a client that
# connects meanwhile (a program restarted, the first one after xdpyinfo) is
# refused: "could not connect to display".
#   start_x DEPTH [WIDTHxHEIGHT [XVFB_OPTION...]]   the screen is 1280x1024 unless given
start_x() {
    local depth=$1 size=${2:-1280x1024}
    : >"$work/display"
    Xvfb -displayfd 3 -screen 0 "${size}x$depth" -nolisten tcp -noreset "${@:3}" 3>"$work/display" >"$work/xvfb-$depth.log" 2>&1 &
    xvfb_pid=$!
    wait_for 20 grep -q '^[0-9][0-9]*$' "$work/display" || fail "Xvfb did not start: $(cat "$work/xvfb-$depth.log")"
    DISPLAY=:$(head -n 1 "$work/display")
    export DISPLAY
    # A loaded machine has been seen to refuse the first connection.
    wait_for 20 xdpyinfo >/dev/null 2>&1 || fail "Xvfb on $DISPLAY takes no connections"
}

# Starts openbox on the screen, for windows with frames, and waits until it
# manages windows.
# A loaded machine has been seen to refuse openbox's first connection.
start_wm() {
    command -v openbox >/dev/null || fail "openbox is missing; run scripts/install-deps"
    local attempt
    for attempt in 1 2 3; do
        openbox --sm-disable >"$work/openbox.log" 2>&1 &
        wm_pid=$!
        wait_for 10 eval 'xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"' && return
        kill "$wm_pid" 2>/dev/null || true
        wait "$wm_pid" 2>/dev/null || true
        wm_pid=""
    done
    fail "openbox did not start: $(cat "$work/openbox.log")"
}

# Starts $fluxel with the given arguments; the caller's environment passes
# on (QT_SCALE_FACTOR, QT_USE_NATIVE_WINDOWS).
start_fluxel() {
    QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" "$fluxel" "$@" >>"$work/fluxel.log" 2>&1 &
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

# Starts $fluxel on a new 24-bit screen and checks its first picture: a
# window with a render's caption over a picture area in firestrm colours.
check_first_picture() {
    start_x 24
    start_fluxel
    wait_for 30 find_main_window || fail "no window with a render caption appeared: $(cat "$work/fluxel.log")"
    shows_caption "$main" || fail "caption '$(xdotool getwindowname "$main")' does not have the expected form"
    wait_for 10 picture_check first palette "$work/first.ppm" firestrm 600 588 ||
        fail "picture area does not show firestrm colours: $(cat "$work/check.log")"
}

# The first visible window titled exactly $1, in $dialog.
find_dialog() {
    dialog=$(xdotool search --onlyvisible --name "^$1\$" 2>/dev/null | head -n 1)
    [ -n "$dialog" ]
}

is_viewable() {
    xwininfo -id "$1" 2>/dev/null | grep -q 'Map State: IsViewable'
}

# Types path $2 over the name in the file dialog titled $1 and confirms with
# key $3, again until the dialog closes: a slow build lays the name field out
# after the dialog is on screen, and the keys before that are lost.
enter_path() {
    local title=$1 path=$2 confirm=$3 window attempt
    wait_for 10 find_dialog "$title" || fail "no dialog titled '$title' to enter $path"
    window=$dialog
    for attempt in 1 2 3 4 5; do
        xdotool windowfocus --sync "$window" key ctrl+a type --delay 10 "$path"
        xdotool key "$confirm"
        wait_for 3 eval '! is_viewable "$window"' && return 0
    done
    fail "the dialog '$title' stays open after $confirm"
}
