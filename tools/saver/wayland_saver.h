#pragma once

#include "palettes.h"
#include "saver_options.h"

namespace fluxel {

// Lets the colours flow on a Wayland compositor through its layer shell:
// as the wallpaper of every output (--background), or over every window
// until the user's first key, button or pointer move (--overlay), when it
// returns. Throws CanvasError when it cannot start (no compositor, no layer
// shell) and ConnectionLost when the compositor goes away.
void RunOnWayland(const SaverOptions& options, const Palette& chosenPalette);

} // namespace fluxel
