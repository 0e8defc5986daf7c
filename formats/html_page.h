#pragma once

#include "height_map.h"
#include "palettes.h"
#include "recipe.h"

#include <string>
#include <string_view>

namespace fluxel {

// Browsers refuse canvases with a longer side.
inline constexpr int kMaxHtmlSide = 16384;

// Writes a self-contained web page that shows the recipe's picture as the
// .png of the same recipe does and rotates its colours from there with the
// window's arithmetic, at ticksPerSecond ticks a second (1 to 200, negative
// backwards); a fragment #tick=N opens it paused at tick N. map is the
// recipe's map with its bakes carried in. The page carries the command line
// that makes it again, with recordedOutput as the output: the path as given
// on a command line, the bare file name where the folder is nobody else's
// business. Writes it complete or not at all; throws FileWriteError.
void WriteHtmlPage(const std::string& path, const HeightMap& map, const Palette& palette, const PictureRecipe& recipe,
                   int ticksPerSecond, std::string_view recordedOutput);

} // namespace fluxel
