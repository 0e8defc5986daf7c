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

// Whether a picture's right edge meets its left one and its bottom edge its
// top one, so that copies of it laid side by side show no seam.
//
// Seamless: the map of W x H cells is cut from a torus, made on a grid of
// (W + 1) x (H + 1) whose last column and row stand for the first ones
// again: the picture's cell (x, y) is the grid's cell
// ((x + SeamlessCut(W)) mod W, (y + SeamlessCut(H)) mod H). The grid makes
// exactly the draws, in the same order, that the plain (W + 1) x (H + 1)
// map makes from the same state; only where values go differs:
// - all four corners take the first corner's value;
// - the midpoint of a region's left edge on the left border (x = 0) is
//   written at x = W of its row too, that of a top edge on the top border
//   (y = 0) at y = H of its column too;
// - the midpoints of right edges on the right border and of bottom edges on
//   the bottom border are drawn but not written: the value already there
//   stands in their place.
// Nothing else is copied: in a portrait picture a region one cell wide
// writes its bottom midpoint and centre over its left edge, at x = 0 too,
// and those stay on the left. So the grid's last column and row are made
// with the first ones as their neighbours, as every inner column and row is.
enum class Tiling { Plain, Seamless };

// The first grid column (row) of a seamless picture W (H) cells wide (high).
// The torus has no edge of its own, so the picture is cut where the step
// across is one between cells the subdivision draws last: across the lines
// it draws first, the grid's first column and row among them, heights step
// more than elsewhere at low factors (the averages are rounded down, which
// leaves the later cells a little lower).
int SeamlessCut(int cells);

// Where the work is done: on the worker pool for pictures large enough to
// gain from it, or (for tests of the bands) on the pool at any size.
enum class Threads { BySize, Pool };

// Seeds the four corners and fills the map by midpoint displacement.
// Needs map.Width >= 1 and map.Height >= 1. portrait (width < height at
// allocation) changes how regions two cells wide are split.
void GenerateMap(HeightMap& map, RandomSource& random, std::int32_t factor, bool portrait,
                 Tiling tiling = Tiling::Plain, Threads threads = Threads::BySize);

} // namespace fluxel
