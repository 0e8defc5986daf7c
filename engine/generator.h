#pragma once

#include "height_map.h"
#include "random.h"

#include <cstdint>

namespace fluxel {

// The displaced midpoint of two edge ends a and b for the edge amplitude c.
// Draws once when c / 2 >= 2. Always 1..255: clamps at the bottom, wraps at
// the top (the wrap is what gives high factors their colour bands).
inline std::uint8_t MidValue(RandomSource& random, std::uint8_t a, std::uint8_t b, std::uint32_t c)
{
    const std::uint32_t h = c >> 1;
    std::uint32_t v = (std::uint32_t{a} + b) >> 1;
    if (h > 1) {
        // Written without data-dependent branches: the clamp is taken at
        // random, and a mispredicted branch costs more than the arithmetic.
        const std::uint32_t s = v + RandomBelow(random, h);
        const std::uint32_t q = h >> 1;
        v = s >= q ? s - q : 0;
    }
    v &= 255;
    return static_cast<std::uint8_t>(v | (v == 0));
}

// Seeds the four corners and fills the map by midpoint displacement.
// Needs map.Width >= 1 and map.Height >= 1. Portrait (width < height at
// allocation) changes how regions two cells wide are split.
void GenerateMap(HeightMap& map, RandomSource& random, std::int32_t Factor, bool Portrait);

} // namespace fluxel
