#!/bin/bash
# Runs a Qt test program on its own Xvfb under openbox, on Qt's xcb
# platform: for what Qt's offscreen platform leaves out, as a desktop's
# theme.
#   on_own_x.sh PROGRAM [ARGUMENT...]
set -euo pipefail

source "$(dirname "$0")/x_session.sh"
start_work
start_x 24
start_wm
QT_QPA_PLATFORM=xcb XDG_RUNTIME_DIR="$work" "$@"
