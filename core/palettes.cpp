/*
 * Lists the built-in palettes, finds their bytes by upper-case key and loads them into a Palette.
 */
#include "palettes.h"

#include "ascii.h"
#include "palette_data.h"

#include <algorithm>

namespace fluxel {

const std::vector<std::string>& PaletteNames()
{
    // Built and sorted once, on the first call.
    static const std::vector<std::string> names = [] {
        std::vector<std::string> sorted;
        for (const StoredPalette& stored : kStoredPalettes)
            sorted.emplace_back(stored.name);
        std::sort(sorted.begin(), sorted.end());
        return sorted;
    }();
    return names;
}

std::string PaletteKey(std::string_view name)
{
    return AsciiUppered(name);
}

std::span<const std::uint8_t> FindStoredPalette(std::string_view key)
{
    // A linear search. The key must already be upper case, as LoadStoredPalette makes it.
    for (const StoredPalette& stored : kStoredPalettes)
        if (PaletteKey(stored.name) == key)
            return stored.bytes;
    return {};
}

void LoadStoredPalette(Palette& palette, std::string_view name)
{
    const std::string key = PaletteKey(name);
    // Filled first, so a throw leaves all 1, and a store shorter than 768 bytes leaves its tail at
    // 1.
    palette.fill(1);
    const auto stored = FindStoredPalette(key);
    if (stored.empty())
        throw PaletteNotFound("Resource " + key + " not found");
    std::copy_n(stored.begin(), std::min(stored.size(), palette.size()), palette.begin());
}

} // namespace fluxel
