#pragma once

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fluxel {

// 256 entries of red, green, blue; entry i colours map value i.
using Palette = std::array<std::uint8_t, 768>;

// The names of the built-in palettes, lower case, sorted.
const std::vector<std::string>& PaletteNames();

// The store's key for a name: the letters a to z in upper case.
std::string PaletteKey(std::string_view name);

// The stored bytes of the palette with that key; empty when there is none.
std::span<const std::uint8_t> FindStoredPalette(std::string_view key);

class PaletteNotFound : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Fills the palette with 1, then copies up to 768 stored bytes over it.
// Throws PaletteNotFound ("Resource NAME not found") for a name the store
// does not hold, leaving the palette all 1.
void LoadStoredPalette(Palette& palette, std::string_view name);

} // namespace fluxel
