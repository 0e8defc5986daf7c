#pragma once

#include "height_map.h"
#include "random.h"

#include <cstdint>

namespace fluxel {

// Whether the midpoint of an edge of amplitude c draws: when c / 2 >= 2.
constexpr bool Draws(std::uint32_t c)
{
    return (c >> 1) > 1;
}

// The displaced midpoint of two edge ends a and b for the edge amplitude c,
// from the random state its draw leaves (unused when it does not draw).
// AlwaysDraws: the caller knows that c draws.
// Always 1..255: clamps at the bottom, wraps at the top (the wrap is what
// gives high factors their colour bands).
template <bool AlwaysDraws = false>
inline std::uint8_t MidValueFrom(std::uint32_t state, std::uint8_t a, std::uint8_t b, std::uint32_t c)
{
    const std::uint32_t h = c >> 1;
    std::uint32_t v = (std::uint32_t{a} + b) >> 1;
    if (AlwaysDraws || Draws(c)) {
        // Written without data-dependent branches: the clamp is taken at
        // random, and a mispredicted branch costs more than the arithmetic.
        const std::uint32_t s = v + DrawnBelow(state, h);
        const std::uint32_t q = h >> 1;
        v = s >= q ? s - q : 0;
    }
    v &= 255;
    return static_cast<std::uint8_t>(v | (v == 0));
}

// The same, drawing from random.
inline std::uint8_t MidValue(RandomSource& random, std::uint8_t a, std::uint8_t b, std::uint32_t c)
{
    if (Draws(c))
        random.GeneratorState = NextRandomState(random.GeneratorState);
    return MidValueFrom(random.GeneratorState, a, b, c);
}

// Seeds the four corners and fills the map by midpoint displacement.
// Needs map.Width >= 1 and map.Height >= 1. portrait (width < height at
// allocation) changes how regions two cells wide are split.
void GenerateMap(HeightMap& map, RandomSource& random, std::int32_t factor, bool portrait);

} // namespace fluxel
