#pragma once

#include "png_file.h"
#include "recipe.h"

#include <string>
#include <string_view>
#include <vector>

namespace fluxel {

// The fluxel-render command line that writes this picture to output.
std::string RenderCommandLine(const PictureRecipe& recipe, std::string_view output);

// PNG text entries that name the recipe and that command line.
std::vector<PngText> RecipeTexts(const PictureRecipe& recipe, std::string_view output);

} // namespace fluxel
