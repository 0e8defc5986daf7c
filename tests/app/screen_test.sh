#!/bin/bash
# The real program on a real X server, seen as a person sees it: each run
# starts its own Xvfb, starts fluxel on it, drives it with xdotool, reads
# window titles and states with xdotool, xprop and xwininfo, takes
# screenshots with ImageMagick's import and the clipboard with xclip, and
# judges pictures with screen_check. Each scenario is a test of its own, so
# that they run side by side.
#   screen_test.sh FLUXEL SCREEN_CHECK FLUXEL_RENDER SCENARIO [ARGUMENT...]
set -euo pipefail

fluxel=$1
check=$2
render=$3
scenario=$4
source "$(dirname "$0")/x_session.sh"
command -v xclip >/dev/null || fail "xclip is missing; run scripts/install-deps"
start_work

# Client geometry of a window (or the root) as "X Y WIDTH HEIGHT".
window_geometry() {
    if [ "$1" = root ]; then xwininfo -root; else xwininfo -id "$1"; fi | awk '/Absolute upper-left X:/ { x = $NF } /Absolute upper-left Y:/ { y = $NF }
                             /Width:/ { w = $2 } /Height:/ { h = $2 } END { print x, y, w, h }'
}

check_window_size() {
    local x y w h
    read -r x y w h < <(window_geometry "$main")
    [ "${w}x$h" = 600x644 ] || fail "window client area is ${w}x$h, not 600x644"
}

# The controls' places in the strip below the 588 rows of the picture.
click_render_button() {
    xdotool mousemove --window "$main" 396 615 click 1
}
click_rotation_button() {
    xdotool mousemove --window "$main" 532 615 click 1
}

# There is no window manager to give a window the keyboard focus; this
# does what one does when the user picks the window.
activate() {
    xdotool windowfocus --sync "$1"
}

# The picture on the clipboard, as a program pasting it asks for it.
clipboard_shows() {
    xclip -selection clipboard -t image/png -o >"$work/clipboard.png" 2>/dev/null &&
        "$check" equal "$work/clipboard.png" "$work/$1.ppm" 600 588 >"$work/check.log"
}

caption() {
    xdotool getwindowname "$main"
}

# Both windows are titled Fluxel then: the warning is a dialog.
find_windows() {
    main="" dialog=""
    local window
    for window in $(xdotool search --onlyvisible --name '^Fluxel$' 2>/dev/null); do
        case $(xprop -id "$window" _NET_WM_WINDOW_TYPE) in
        *_NET_WM_WINDOW_TYPE_DIALOG*) dialog=$window ;;
        *_NET_WM_WINDOW_TYPE_NORMAL*) main=$window ;;
        esac
    done
    [ -n "$main" ] && [ -n "$dialog" ]
}

# Where a window's frame lies, as "LEFT RIGHT TOP BOTTOM"; 0 0 0 0 without
# a window manager.
frame_extents() {
    local extents
    extents=$(xprop -id "$1" _NET_FRAME_EXTENTS 2>/dev/null | sed -n 's/.*= *//p' | tr -d ,)
    echo "${extents:-0 0 0 0}"
}

# Every control of the window, each in a window of its own
# (QT_USE_NATIVE_WINDOWS), lies inside the given rectangle of the screen.
controls_inside() {
    local left=$1 top=$2 right=$3 bottom=$4 outside
    # Each line of the tree ends in "WIDTHxHEIGHT+X+Y  +SCREEN_X+SCREEN_Y".
    outside=$(xwininfo -tree -id "$main" | awk -v l="$left" -v t="$top" -v r="$right" -v b="$bottom" '
        match($0, /[0-9]+x[0-9]+[+-]+[0-9]+[+-]+[0-9]+ +[+-]+[0-9]+[+-]+[0-9]+$/) {
            split(substr($0, RSTART), field, /[x+ ]+/)
            if (field[5] < l || field[6] < t || field[5] + field[1] > r || field[6] + field[2] > b)
                print field[1] "x" field[2] " at " field[5] "," field[6]
        }')
    [ "$(xwininfo -tree -id "$main" | grep -c 'x[0-9]*+')" -ge 6 ] || fail "xwininfo shows not the controls of the window"
    [ -z "$outside" ] || fail "controls lie outside $left,$top-$right,$bottom: $(echo $outside)"
}

# The whole window, frame included, lies on the screen.
frame_on_screen() {
    read -r x y w h < <(window_geometry "$main")
    read -r screen_x screen_y screen_width screen_height < <(window_geometry root)
    read -r left right top bottom < <(frame_extents "$main")
    { [ "$manager" = none ] || [ "$top" -gt 0 ]; } && [ $((x - left)) -ge 0 ] && [ $((y - top)) -ge 0 ] &&
        [ $((x + w + right)) -le "$screen_width" ] && [ $((y + h + bottom)) -le "$screen_height" ]
}

rendering() {
    echo "24-bit screen: the first picture in firestrm colours"
    check_first_picture
    check_window_size

    echo "24-bit screen: Space twice after a click on 'Darstellung' renders twice"
    # No window manager activates the window: the keys go to the window under
    # the pointer, as they do for a user without one.
    renders_after() {
        local key=$1 before=$2 after=$3 caption_before
        caption_before=$(caption)
        if [ "$key" = click ]; then click_render_button; else xdotool key "$key"; fi
        wait_for 10 picture_check "$after" differ "$work/$before.ppm" "$work/$after.ppm" 600 588 ||
            fail "no new picture after $key: $(cat "$work/check.log")"
        wait_for 5 eval '[ "$(caption)" != "$caption_before" ]' ||
            fail "no render after $key: the caption stays '$caption_before'"
        shows_caption "$main" || fail "caption '$(caption)' after $key does not have the expected form"
    }
    renders_after click first clicked
    renders_after space clicked space1
    renders_after space space1 space2
    sleep 0.5
    picture_check after-spaces same "$work/space2.ppm" "$work/after-spaces.ppm" 600 588 ||
        fail "the colours move after Space twice, a rotation started: $(cat "$work/check.log")"
}

copy_rotate_save() {
    echo "24-bit screen: Ctrl+C in the starting state copies the picture"
    start_x 24
    start_fluxel
    wait_for 30 find_main_window || fail "no window with a render caption appeared: $(cat "$work/fluxel.log")"
    activate "$main"
    # The caption comes with the picture; the screen shows it once it is painted.
    wait_for 10 picture_check start palette "$work/start.ppm" firestrm 600 588 ||
        fail "the window does not show firestrm colours: $(cat "$work/check.log")"
    xdotool key ctrl+c
    wait_for 10 clipboard_shows start || fail "the clipboard does not hold the picture on screen: $(cat "$work/check.log")"

    echo "24-bit screen: the colour rotation, then its stop"
    click_rotation_button
    wait_for 10 picture_check turning differ "$work/start.ppm" "$work/turning.ppm" 600 588 ||
        fail "the colours do not move after 'Farbrotation': $(cat "$work/check.log")"
    "$check" palette "$work/turning.ppm" firestrm 600 588 >"$work/check.log" ||
        fail "the rotating picture leaves the palette: $(cat "$work/check.log")"
    wait_for 10 picture_check turning-on differ "$work/turning.ppm" "$work/turning-on.ppm" 600 588 ||
        fail "the colours stop moving by themselves: $(cat "$work/check.log")"
    # While rotating, half a second always changes the colours.
    stays_still() {
        screenshot stopped && sleep 0.5 && picture_check still same "$work/stopped.ppm" "$work/still.ppm" 600 588
    }
    click_rotation_button
    wait_for 10 stays_still || fail "the picture still changes after 'Stop': $(cat "$work/check.log")"

    echo "24-bit screen: after the stop, save through the German dialog and copy what is shown"
    # Types a path over the proposed name and confirms with the given key.
    save_as() {
        local path=$1 confirm=$2
        activate "$main"
        xdotool key ctrl+s
        enter_path "Bild speichern" "$path" "$confirm"
        wait_for 10 test -s "$path" || fail "nothing was saved as $path"
    }
    save_as "$work/saved.png" Return
    "$check" equal "$work/saved.png" "$work/stopped.ppm" 600 588 >"$work/check.log" ||
        fail "the saved PNG is not the picture on screen: $(cat "$work/check.log")"
    # Alt+P is the mnemonic of the German button, "S&peichern"; Qt's English
    # "&Save" would take Alt+S.
    save_as "$work/saved.ppm" alt+p
    "$check" equal "$work/saved.ppm" "$work/stopped.ppm" 600 588 >"$work/check.log" ||
        fail "the saved PPM is not the picture on screen: $(cat "$work/check.log")"
    # The dialog lay over the picture: what is painted again where it was
    # agrees with the rest.
    wait_for 10 picture_check uncovered same "$work/stopped.ppm" "$work/uncovered.ppm" 600 588 ||
        fail "the picture changed where the dialog uncovered it: $(cat "$work/check.log")"
    activate "$main"
    xdotool key ctrl+c
    wait_for 10 clipboard_shows stopped || fail "the copy is not the picture on screen: $(cat "$work/check.log")"
}

shallow_screen() {
    echo "16-bit screen: the colour depth warning over the window's white picture area, then the first picture"
    start_x 16
    start_fluxel
    wait_for 30 find_windows || fail "no main window and warning dialog appeared"
    xwininfo -id "$main" | grep -q 'Map State: IsViewable' || fail "the main window is not on screen while the warning waits"
    check_window_size
    [ "$(caption)" = Fluxel ] || fail "the window has the caption '$(caption)' while the warning waits"
    read -r _ _ screen_width screen_height < <(window_geometry root)
    read -r x y w h < <(window_geometry "$dialog")
    # A screenshot shows what lies on top: the warning moves off the picture first.
    xdotool windowmove --sync "$dialog" 0 0
    wait_for 10 picture_check waiting white "$work/waiting.ppm" 600 588 ||
        fail "the picture area is not white while the warning waits: $(cat "$work/check.log")"
    off_x=$((2 * x + w - screen_width)) off_y=$((2 * y + h - screen_height))
    [ "${off_x#-}" -le 6 ] && [ "${off_y#-}" -le 6 ] ||
        fail "the warning at ${w}x$h+$x+$y is not centred on the ${screen_width}x$screen_height screen" \
            "(its centre is off by $((off_x / 2)),$((off_y / 2)))"
    # The key may come before the dialog has the focus: press it again until the picture comes.
    dismiss_warning() {
        shows_caption "$main" && return
        xdotool mousemove --window "$dialog" 10 10 key Return 2>/dev/null || true
        sleep 0.5
        shows_caption "$main"
    }
    wait_for 30 dismiss_warning || fail "no picture after the warning was dismissed"
    check_window_size
    wait_for 10 picture_check shallow varied "$work/shallow.ppm" 600 588 ||
        fail "picture area shows no picture: $(cat "$work/check.log")"
}

fifo_at_start() {
    echo "a FIFO given at start on a framed 800x600 screen: refused in German before any picture, then the first one"
    # The window is shrunk to fit its frame while the message waits: that
    # resize draws no picture either (find_windows wants the caption Fluxel).
    start_x 24 800x600
    start_wm
    mkfifo "$work/rohr.png"
    start_fluxel "$work/rohr.png"
    wait_for 30 find_windows || fail "no message about the FIFO over a window without a picture: $(cat "$work/fluxel.log")"
    answer_message() {
        [[ $(caption) == *" Pixel" ]] && return
        activate "$dialog" 2>/dev/null && xdotool key Return 2>/dev/null || true
        sleep 0.5
        [[ $(caption) == *" Pixel" ]]
    }
    wait_for 30 answer_message || fail "no picture after the message about the FIFO"
}

# The whole window, frame included, lies on the screen with every control
# whole, the picture is drawn at device pixels (the caption counts them).
#   frame SCREEN WINDOW_MANAGER SCALE_FACTOR
#   (openbox-late: openbox starts 3 s after the window is on screen)
frame() {
    local size=$1 manager=$2 scale=$3
    echo "${size} screen, window manager $manager, scale factor $scale: the window and its frame on screen"
    start_x 24 "$size"
    [ "$manager" != openbox ] || start_wm
    QT_USE_NATIVE_WINDOWS=1 QT_SCALE_FACTOR=$scale start_fluxel
    wait_for 30 find_main_window || fail "no window with a render caption appeared: $(cat "$work/fluxel.log")"
    if [ "$manager" = openbox-late ]; then
        sleep 3
        start_wm
    fi
    wait_for 10 frame_on_screen ||
        fail "the window ${w}x$h+$x+$y with its frame ($left,$right,$top,$bottom) leaves the $size screen"
    controls_inside "$x" "$y" $((x + w)) $((y + h))
    picture_height=$((h - 56 * scale))
    wait_for 10 eval '[[ $(caption) == *" / $((w * picture_height)) Pixel" ]]' ||
        fail "caption '$(caption)' does not count the ${w}x$picture_height device pixels of the picture area"
    wait_for 10 picture_check framed palette "$work/framed.ppm" firestrm "$w" "$picture_height" ||
        fail "the picture area does not show firestrm colours: $(cat "$work/check.log")"
    # The picture made before the window fitted its frame is no step back.
    if [ "$manager" != none ]; then
        xdotool windowactivate --sync "$main" key alt+Left
        sleep 1
        # The main window's caption holds its timings: a window titled Fluxel alone is a message.
        [ -z "$(xdotool search --onlyvisible --name '^Fluxel$' 2>/dev/null)" ] ||
            fail "Alt+Left at start shows a message: a picture before the fitted one stayed in the history"
    fi
}

small_picture() {
    echo "a 120x80 picture whose name starts with '-', opened after '--': shown at its size, every control whole"
    "$render" --seed 7 --size 120x80 --palette wood "$work/-klein.png" >/dev/null
    # On 800x600 the window is shrunk to fit its frame first; the window
    # manager's late answer to that must not replace the picture.
    start_x 24 800x600
    start_wm
    cd "$work"
    QT_USE_NATIVE_WINDOWS=1 start_fluxel -- -klein.png
    cd - >/dev/null
    shows_small_picture() {
        find_main_window && [[ $(caption) == *" / 9600 Pixel" ]]
    }
    wait_for 30 shows_small_picture || fail "the 120x80 picture was not opened: '$(caption)' $(cat "$work/fluxel.log")"
    read -r x y w h < <(window_geometry "$main")
    controls_inside "$x" "$y" $((x + w)) $((y + h))
    wait_for 10 picture_check small equal "$work/-klein.png" "$work/small.ppm" 120 80 ||
        fail "the picture area does not show the 120x80 picture at its size: $(cat "$work/check.log")"
}

close_during_save() {
    echo "closing during an animation save: asked first; 'No' keeps the save going, 'Ja' cancels it"
    start_x 24
    start_wm
    start_fluxel
    wait_for 30 find_main_window || fail "no window with a render caption appeared"
    # The question is a dialog titled Fluxel beside the main window.
    find_question() {
        question=""
        local window
        for window in $(xdotool search --onlyvisible --name '^Fluxel$' 2>/dev/null); do
            case $(xprop -id "$window" _NET_WM_WINDOW_TYPE) in *_NET_WM_WINDOW_TYPE_DIALOG*) question=$window ;; esac
        done
        [ -n "$question" ]
    }
    start_animation_save() {
        activate "$main"
        xdotool key ctrl+shift+s
        enter_path "Animation speichern" "$1" Return
        # The save's progress dialog takes the focus when it shows, 300 ms on:
        # the close goes to the main window after that.
        wait_for 10 find_dialog "Animation speichern" || fail "the save of $1 shows no progress"
    }
    close_and_answer() {
        activate "$main"
        xdotool key alt+F4
        wait_for 10 find_question ||
            fail "closing during the save asks nothing; on screen: $(xdotool search --onlyvisible --name . getwindowname %@ 2>/dev/null | tr '\n' '|')"
        activate "$question"
        xdotool key "$1"
    }
    start_animation_save "$work/weiter.webm"
    close_and_answer Return
    wait_for 120 test -s "$work/weiter.webm" || fail "the save did not go on after 'No'"
    kill -0 "$fluxel_pid" 2>/dev/null || fail "fluxel ended although the close was declined"
    # The progress dialog, which shares the file dialog's title, says the save is done: close it.
    wait_for 10 find_dialog "Animation speichern" || fail "no dialog tells that the save is done"
    xdotool windowfocus --sync "$dialog" key Escape
    wait_for 10 eval '! find_dialog "Animation speichern"' || fail "the dialog of the finished save does not close"
    start_animation_save "$work/abgebrochen.webm"
    close_and_answer alt+j
    wait_for 30 eval '! kill -0 "$fluxel_pid" 2>/dev/null' || fail "fluxel did not end after 'Ja'"
    [ -z "$(ls "$work" | grep abgebrochen)" ] || fail "the cancelled save left a file: $(ls "$work" | grep abgebrochen)"
}

no_display() {
    echo "no display: one line naming fluxel-render, status 2"
    free_display=99
    while [ -e "/tmp/.X11-unix/X$free_display" ] || [ -e "/tmp/.X$free_display-lock" ]; do
        free_display=$((free_display + 1))
    done
    without_display() {
        local status=0
        env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$@" "$fluxel" >"$work/out.log" 2>"$work/err.log" || status=$?
        [ "$status" -eq 2 ] || fail "fluxel without a display ($*) ends with status $status, not 2"
        [ "$(wc -l <"$work/err.log")" -eq 1 ] && grep -q fluxel-render "$work/err.log" ||
            fail "fluxel without a display ($*) says, not in one line naming fluxel-render: $(cat "$work/err.log")"
        [ ! -s "$work/out.log" ] || fail "fluxel without a display ($*) writes on standard output"
    }
    without_display -u DISPLAY
    without_display DISPLAY=:$free_display
    for option in --version --help; do
        env -u DISPLAY -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "$fluxel" "$option" >"$work/out.log" ||
            fail "fluxel $option without a display fails"
        [ -s "$work/out.log" ] || fail "fluxel $option prints nothing"
    done
}

[ "$(type -t "$scenario")" = function ] || fail "no scenario $scenario"
"$scenario" "${@:5}"
echo "screen test $scenario passed"
