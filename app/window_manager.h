#pragma once

class QWidget;

// Whether a window manager runs for the window's screen. On X11 one says so
// on the root window (_NET_SUPPORTING_WM_CHECK, naming a window of its own
// that names itself again); on every other platform the system manages
// windows itself. Asked anew each time: one may start or end at any time.
bool WindowManagerRuns(const QWidget& window);
