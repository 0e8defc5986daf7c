#pragma once

#include "png_file.h"
#include "recipe.h"
#include "rotation_speed.h"

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace fluxel {

// How a recipe's values are written in its command line and its PNG texts,
// and read back from both.

// A picture size as "WxH", as in 600x588.
std::string SizeText(int width, int height);

struct PictureSize {
    long long Width = 0;
    long long Height = 0;
};

// The size a "WxH" text names, both sides decimal numbers of at least 1;
// nothing for another text. Whether the size is within the limits is
// WithinPictureLimits's question.
std::optional<PictureSize> ParseSizeText(std::string_view text);

// At most kMaxSide a side and kMaxPixels pixels.
bool WithinPictureLimits(PictureSize size);

// The Mirror text of a picture whose palette runs there and back.
inline constexpr std::string_view kMirroredText = "there and back";

// The Tiling text of a seamless picture; a plain one has none.
inline constexpr std::string_view kSeamlessText = "seamless";

// Rotation counts as "C1,C2,...".
std::string BakesText(const std::vector<std::int32_t>& counts);

// The counts of a "C1,C2,..." text, each from 0 to 2147483647; nothing for
// another text.
std::optional<std::vector<std::int32_t>> ParseBakesText(std::string_view text);

// The fluxel-render command line that writes this picture to output; for a
// page, with the ticks a second it plays at (negative backwards), which
// only a speed other than the default adds to the command.
std::string RenderCommandLine(const PictureRecipe& recipe, std::string_view output,
                              int pageSpeed = kDefaultRotationSpeed);

// PNG text entries that name the recipe and that command line.
std::vector<PngText> RecipeTexts(const PictureRecipe& recipe, std::string_view output);

} // namespace fluxel
