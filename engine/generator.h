#pragma once

#include "height_map.h"
#include "random.h"

#include <cstdint>

namespace fluxel {

// The displaced midpoint of two edge ends a and b for the edge amplitude c.
// Draws once when c / 2 >= 2. Always 1..255: clamps at the bottom, wraps at
// the top (the wrap is what gives high factors their colour bands).
std::uint8_t MidValue(RandomSource& random, std::uint8_t a, std::uint8_t b, std::uint32_t c);

// Seeds the four corners and fills the map by midpoint displacement.
// Needs map.Width >= 1 and map.Height >= 1. Portrait (width < height at
// allocation) changes how regions two cells wide are split.
void GenerateMap(HeightMap& map, RandomSource& random, std::int32_t Factor, bool Portrait);

} // namespace fluxel
