#pragma once

#include "palettes.h"
#include "recipe.h"

#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fluxel {

enum class OutputFormat { Png, Ppm, Pgm, Html, Mp4, WebM, Gpl };

struct RenderOptions {
    enum class Action { Render, ListPalettes, Help, Version };
    Action Requested = Action::Render;
    PictureRecipe Recipe;
    Palette Colours{}; // the palette Recipe.PaletteName names, read when the options are
    bool SeedGiven = false;
    bool Timings = false;
    std::string Output;
    OutputFormat Format = OutputFormat::Png;
};

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Reads the arguments after the program name, and the palette file one
// names; throws UsageError with a message for the user on anything it
// cannot take, PaletteFileError on a palette file it cannot use.
RenderOptions ParseRenderOptions(const std::vector<std::string>& arguments);

extern const char* const kRenderUsage;

} // namespace fluxel
