#pragma once

// The ways the generator fills a map once its corners are seeded, each in a
// file of its own; all make the plain recursion's map and draws.

#include "height_map.h"
#include "random.h"

#include <cstdint>

namespace fluxel {

struct FillFlags {
    std::int32_t Factor;
    bool Portrait;
    // Every midpoint draws (the factor makes every amplitude at least 4).
    bool AlwaysDraws;
    // The map is the grid of a seamless picture (see Tiling).
    bool Seamless;
};

// Calls work.template operator()<flags...>() with the run-time flags as
// compile-time ones, so that each way is compiled for each combination.
template <bool... Known, typename Work>
void WithFlagsKnown(Work&& work)
{
    work.template operator()<Known...>();
}

template <bool... Known, typename Work, typename... Rest>
void WithFlagsKnown(Work&& work, bool flag, Rest... rest)
{
    if (flag)
        WithFlagsKnown<Known..., true>(work, rest...);
    else
        WithFlagsKnown<Known..., false>(work, rest...);
}

// By the recursion, on this thread (recursion.cpp).
void FillRecursively(HeightMap& map, RandomSource& random, const FillFlags& flags);

// By the recursion in bands shared with the helper thread (recursion_bands.cpp).
void FillRecursivelyInBands(HeightMap& map, RandomSource& random, const FillFlags& flags);

// The levels the level-by-level walk takes a picture in, or -1 when its
// shape allows none (row_by_row.cpp).
int RowByRowLevels(int width, int height);

// Level by level, on this thread (row_by_row.cpp).
void FillRowByRow(HeightMap& map, RandomSource& random, const FillFlags& flags, int levels);

// Level by level in bands shared with the helper thread (row_by_row_bands.cpp).
void FillRowByRowInBands(HeightMap& map, RandomSource& random, const FillFlags& flags, int levels);

// Copies a seamless picture out of the grid it was made on (seamless_grid.cpp).
void CutSeamlessPicture(const HeightMap& grid, HeightMap& picture);

} // namespace fluxel
