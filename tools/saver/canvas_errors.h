#pragma once

#include <stdexcept>

namespace fluxel {

// The saver cannot start: no display, no such window, a visual it cannot
// draw, a compositor without the protocol it needs.
class CanvasError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// The connection to the X server or the Wayland compositor broke while the
// saver ran.
class ConnectionLost : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace fluxel
