#pragma once

#include <array>
#include <cstdint>

namespace fluxel {

// Each map value's pixel in a little-endian 32-bit word.
using PackedPixels = std::array<std::uint32_t, 256>;

// Byte c of every value's word, for kernels that look channels up.
using ChannelTables = std::array<std::array<std::uint8_t, 256>, 4>;

// Colours rows of map values: a value's pixel is the first bytesPerPixel
// (3 or 4) bytes of its packed word. The kernels are chosen for the
// processor at hand (or the one Highway's SetSupportedTargetsForTest names).
class RowColourer {
public:
    RowColourer(const PackedPixels& packed, int bytesPerPixel);

    // Writes width * bytesPerPixel bytes and nothing beyond them.
    void colour(const std::uint8_t* values, int width, std::uint8_t* pixels) const;

    // Colours four-byte pixels again from the values in their fourth bytes,
    // as colour() leaves them where each value's word carries the value
    // there: such a row is its own map, and no map needs reading.
    void recolour(std::uint8_t* pixels, int width) const;

private:
    PackedPixels packed_;
    alignas(64) ChannelTables channels_;
    int bytesPerPixel_;
};

} // namespace fluxel
