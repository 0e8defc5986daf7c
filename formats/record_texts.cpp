#include "record_texts.h"

namespace fluxel {

namespace {

// Single quotes keep any file name intact in a POSIX shell.
std::string ShellQuoted(std::string_view text)
{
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

std::string BakesText(const PictureRecipe& recipe)
{
    std::string text;
    for (std::int32_t count : recipe.Bakes) {
        if (!text.empty())
            text += ',';
        text += std::to_string(count);
    }
    return text;
}

} // namespace

std::string RenderCommandLine(const PictureRecipe& recipe, std::string_view output)
{
    std::string command = "fluxel-render --seed " + std::to_string(recipe.Seed) + " --size " + SizeText(recipe) +
                          " --factor " + std::to_string(recipe.Factor) + " --palette " + ShellQuoted(recipe.PaletteName);
    if (!recipe.Bakes.empty())
        command += " --bake " + BakesText(recipe);
    if (recipe.Ticks != 0)
        command += " --ticks " + std::to_string(recipe.Ticks);
    // "--" ends the options, so that a name starting with '-' is no option.
    return command + (output.starts_with('-') ? " -- " : " ") + ShellQuoted(output);
}

std::vector<PngText> RecipeTexts(const PictureRecipe& recipe, std::string_view output)
{
    std::vector<PngText> texts = {
        {"Software", "Fluxel"},
        {"Seed", std::to_string(recipe.Seed)},
        {"Size", SizeText(recipe)},
        {"Factor", std::to_string(recipe.Factor)},
        {"Palette", recipe.PaletteName},
    };
    if (!recipe.Bakes.empty())
        texts.push_back({"Bakes", BakesText(recipe)});
    if (recipe.Ticks != 0)
        texts.push_back({"Ticks", std::to_string(recipe.Ticks)});
    texts.push_back({"Command", RenderCommandLine(recipe, output)});
    return texts;
}

} // namespace fluxel
