#pragma once

#include <cstdint>
#include <span>

namespace fluxel {

// Built at compile time from the text files in palettes/.
struct StoredPalette {
    const char* name; // lower case, as the user sees it
    std::span<const std::uint8_t> bytes;
};

extern const std::span<const StoredPalette> kStoredPalettes;

} // namespace fluxel
