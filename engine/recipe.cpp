/*
 * Turns a picture recipe into the fluxel-render command line that reproduces it, and into the key
 * and value texts for a PNG, whose Command entry is that same line for the given output path.
 */
#include "recipe.h"

namespace fluxel {

namespace {

// Single quotes keep any file name intact in a POSIX shell.
std::string ShellQuoted(std::string_view text)
{
    // Text made only of these characters is passed bare; an empty string falls through and becomes
    // '' so that it still counts as an argument.
    if (!text.empty() && text.find_first_not_of("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_-./+,:=") ==
                             std::string_view::npos)
        return std::string(text);
    std::string quoted = "'";
    for (char c : text)
        quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted + "'";
}

std::string SizeText(const PictureRecipe& recipe)
{
    return std::to_string(recipe.Width) + "x" + std::to_string(recipe.Height);
}

} // namespace

std::string RenderCommandLine(const PictureRecipe& recipe, std::string_view output)
{
    return "fluxel-render --seed " + std::to_string(recipe.Seed) + " --size " + SizeText(recipe) + " --factor " +
           std::to_string(recipe.Factor) + " --palette " + ShellQuoted(recipe.Palette) + " " + ShellQuoted(output);
}

std::vector<PngText> RecipeTexts(const PictureRecipe& recipe, std::string_view output)
{
    return {
        {"Software", "Fluxel"},
        {"Seed", std::to_string(recipe.Seed)},
        {"Size", SizeText(recipe)},
        {"Factor", std::to_string(recipe.Factor)},
        {"Palette", recipe.Palette},
        {"Command", RenderCommandLine(recipe, output)},
    };
}

} // namespace fluxel
