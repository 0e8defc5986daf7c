// The record reader on any texts, one "Key=Value" a line: it refuses them
// with a RecordError or reads a recipe whose own record reads back the same.

#include "picture_record.h"
#include "record_texts.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

namespace {

std::map<std::string, std::string> Texts(std::string_view input)
{
    std::map<std::string, std::string> texts;
    while (!input.empty()) {
        const std::string_view line = input.substr(0, input.find('\n'));
        input.remove_prefix(std::min(input.size(), line.size() + 1));
        const std::size_t equals = line.find('=');
        if (equals != std::string_view::npos)
            texts[std::string(line.substr(0, equals))] = std::string(line.substr(equals + 1));
    }
    return texts;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    fluxel::PictureRecipe recipe;
    try {
        recipe = fluxel::RecipeFromTexts(Texts({reinterpret_cast<const char*>(data), size}));
    } catch (const fluxel::RecordError&) {
        return 0;
    }
    std::map<std::string, std::string> recorded;
    for (const fluxel::PngText& text : fluxel::RecipeTexts(recipe, "bild.png"))
        recorded[text.Key] = text.Value;
    const fluxel::PictureRecipe again = fluxel::RecipeFromTexts(recorded);
    if (again != recipe)
        std::abort();
    return 0;
}
