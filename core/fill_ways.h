#pragma once

// The ways the generator fills a map once its corners are seeded, each in a
// file of its own; all make the plain recursion's map and draws.

#include "height_map.h"
#include "random.h"

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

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

// Objects for the works that threads of the pool take, each used by one
// work at a time: made as the threads first need them (no more than there
// are threads), then handed on from work to work.
template <typename T>
class Spares {
public:
    template <typename Make, typename Use>
    void with(Make&& make, Use&& use)
    {
        std::unique_ptr<T> object;
        {
            std::lock_guard lock(mutex_);
            if (!spare_.empty()) {
                object = std::move(spare_.back());
                spare_.pop_back();
            }
        }
        if (!object)
            object = make();
        use(*object);
        std::lock_guard lock(mutex_);
        spare_.push_back(std::move(object));
    }

private:
    std::mutex mutex_;
    std::vector<std::unique_ptr<T>> spare_;
};

// How many levels down a picture's bands start for the pool's threads: a
// few bands for each, so that a thread that starts late or runs slower
// takes fewer, within the levels the picture has.
int BandLevelsFor(int threads, int levels);

// By the recursion, on this thread (recursion.cpp).
void FillRecursively(HeightMap& map, RandomSource& random, const FillFlags& flags);

// By the recursion in bands shared out over the worker pool (recursion_bands.cpp).
void FillRecursivelyInBands(HeightMap& map, RandomSource& random, const FillFlags& flags);

// The levels the level-by-level walk takes a picture in, or -1 when its
// shape allows none (row_by_row.cpp).
int RowByRowLevels(int width, int height);

// Level by level, on this thread (row_by_row.cpp).
void FillRowByRow(HeightMap& map, RandomSource& random, const FillFlags& flags, int levels);

// Level by level in bands shared out over the worker pool (row_by_row_bands.cpp).
void FillRowByRowInBands(HeightMap& map, RandomSource& random, const FillFlags& flags, int levels);

// Copies a seamless picture out of the grid it was made on (seamless_grid.cpp).
void CutSeamlessPicture(const HeightMap& grid, HeightMap& picture);

} // namespace fluxel
