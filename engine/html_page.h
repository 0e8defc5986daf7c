#pragma once

#include "height_map.h"
#include "palettes.h"
#include "recipe.h"

#include <string>
#include <string_view>

namespace fluxel {

// Browsers refuse canvases with a longer side.
inline constexpr int kMaxHtmlSide = 16384;

// A self-contained web page that shows the recipe's picture as the .png of
// the same recipe does and rotates its colours from there, at 20 ms a tick,
// with the window's arithmetic. map is the recipe's map with its bakes
// carried in; output is the page's path, for the command line it carries.
// A fragment #tick=N opens it paused at tick N.
std::string HtmlPage(const HeightMap& map, const Palette& palette, const PictureRecipe& recipe,
                     std::string_view output);

// Writes HtmlPage(map, palette, recipe, path) to path, complete or not at
// all; throws FileWriteError.
void WriteHtmlPage(const std::string& path, const HeightMap& map, const Palette& palette, const PictureRecipe& recipe);

} // namespace fluxel
