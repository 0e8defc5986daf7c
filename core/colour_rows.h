#pragma once

#include <array>
#include <cstdint>

namespace fluxel {

// Each map value's pixel in a little-endian 32-bit word.
using PackedPixels = std::array<std::uint32_t, 256>;

// Plain code that runs anywhere, or AVX-512 byte permutes, which look up 64
// pixels' channels in a few instructions.
enum class RowKernel { Portable, Avx512 };

// The fastest kernel this processor runs.
RowKernel FastestRowKernel();

// Colours rows of map values: a value's pixel is the first bytesPerPixel
// (3 or 4) bytes of its packed word.
class RowColourer {
public:
    RowColourer(const PackedPixels& packed, int bytesPerPixel, RowKernel kernel = FastestRowKernel());

    // Writes width * bytesPerPixel bytes and nothing beyond them.
    void colour(const std::uint8_t* values, int width, std::uint8_t* pixels) const;

    // Colours four-byte pixels again from the values in their fourth bytes,
    // as colour() leaves them where each value's word carries the value
    // there: such a row is its own map, and no map needs reading.
    void recolour(std::uint8_t* pixels, int width) const;

private:
    PackedPixels packed_;
    // Byte c of every value's word, for the permutes.
    alignas(64) std::array<std::array<std::uint8_t, 256>, 4> channels_;
    int bytesPerPixel_;
    RowKernel kernel_;
};

} // namespace fluxel
