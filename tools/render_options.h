#pragma once

#include "option_values.h"
#include "output_formats.h"
#include "recipe.h"

#include <optional>
#include <string>
#include <vector>

namespace fluxel {

struct RenderOptions {
    enum class Action { Render, ListPalettes, Help, Version };
    Action Requested = Action::Render;
    PictureRecipe Recipe;
    bool SeedGiven = false;
    bool Timings = false;
    std::string Output;
    OutputFormat Format = OutputFormat::Png;
};

// Reads the arguments after the program name; throws UsageError with a
// message for the user on anything it cannot take.
RenderOptions ParseRenderOptions(const std::vector<std::string>& arguments);

// The text of --help.
std::string RenderUsage();

} // namespace fluxel
