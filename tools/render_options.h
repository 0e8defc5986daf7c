#pragma once

#include "option_values.h"
#include "output_formats.h"
#include "palettes.h"
#include "recipe.h"
#include "rotation_speed.h"

#include <optional>
#include <string>
#include <vector>

namespace fluxel {

struct RenderOptions {
    enum class Action { Render, ListPalettes, Help, Version };
    Action Requested = Action::Render;
    PictureRecipe Recipe;
    Palette Colours{}; // the palette Recipe.PaletteName names, read when the options are
    bool SeedGiven = false;
    // --speed: the ticks a second a page plays at, negative backwards; only
    // a .html page takes it.
    int PageSpeed = kDefaultRotationSpeed;
    bool Timings = false;
    std::string Output;
    OutputFormat Format = OutputFormat::Png;
};

// Reads the arguments after the program name, and the palette file one
// names; throws UsageError with a message for the user on anything it
// cannot take, PaletteFileError on a palette file it cannot use.
RenderOptions ParseRenderOptions(const std::vector<std::string>& arguments);

// The text of --help.
std::string RenderUsage();

} // namespace fluxel
