// The generator's entry: seeds the corners and picks the way to fill the
// map for its size and shape, each way in a file of its own (fill_ways.h):
// the recursion (subdivision.h, recursion.cpp), the recursion in bands
// (recursion_bands.cpp), level by level (row_by_row.h with its row kernels,
// row_kernels.cpp) and level by level in bands (row_by_row_bands.cpp); a
// seamless picture is cut from a larger grid (seamless_grid.cpp).

#include "generator.h"

#include "fill_ways.h"
#include "worker_pool.h"

#include <algorithm>

namespace fluxel {

namespace {

// Below this many pixels the worker pool's threads save nothing: handing
// out the bands costs more than they take.
constexpr long long kPoolFromPixels = 1 << 19;

// The whole picture's subdivision, on this thread or on the worker pool:
// level by level where the shape allows it, else by the recursion.
void Fill(HeightMap& map, RandomSource& random, const FillFlags& flags, bool onPool)
{
    const int levels = RowByRowLevels(map.Width, map.Height);
    if (levels >= 1 && onPool)
        FillRowByRowInBands(map, random, flags, levels);
    else if (levels >= 0)
        FillRowByRow(map, random, flags, levels);
    else if (onPool)
        FillRecursivelyInBands(map, random, flags);
    else
        FillRecursively(map, random, flags);
}

// Touches each page of the map once, on all the pool's threads, so that
// the system's zeroing of a fresh map's pages is shared out too: the levels
// above the bands, visited on one thread, write rows all over the map and
// would otherwise take its pages one after another. A touch writes back
// what the cell holds. A thread takes a huge page's worth at a time.
void TouchPagesOnPool(HeightMap& map)
{
    constexpr std::size_t kPage = 4096, kPagesAtATime = 512;
    const std::size_t pages = (map.Cells.size() + kPage - 1) / kPage;
    std::uint8_t* const cells = map.Cells.data();
    WorkerPool::instance().run(int((pages + kPagesAtATime - 1) / kPagesAtATime), [&](int part) {
        const std::size_t end = std::min(pages, (std::size_t(part) + 1) * kPagesAtATime);
        for (std::size_t page = std::size_t(part) * kPagesAtATime; page < end; ++page) {
            volatile std::uint8_t& cell = cells[page * kPage];
            cell = cell;
        }
    });
}

std::uint8_t CornerValue(RandomSource& random)
{
    return std::uint8_t(RandomBelow(random, 255) + 1);
}

// The corners and the subdivision, on the map or on a seamless picture's grid.
void FillGrid(HeightMap& map, RandomSource& random, std::int32_t factor, bool portrait, bool seamless, Threads threads)
{
    const int right = map.Width - 1, bottom = map.Height - 1;
    const long long pixels = (long long)(map.Width) * map.Height;
    const bool onPool = bottom >= 2 && right >= 2 && (pixels >= kPoolFromPixels || threads == Threads::Pool) &&
                        WorkerPool::instance().threadCount() > 1;
    if (onPool)
        TouchPagesOnPool(map);
    map.at(0, 0) = CornerValue(random);
    map.at(right, 0) = CornerValue(random);
    map.at(0, bottom) = CornerValue(random);
    map.at(right, bottom) = CornerValue(random);
    if (seamless)
        map.at(right, 0) = map.at(0, bottom) = map.at(right, bottom) = map.at(0, 0);

    // Drawing from a local copy lets the compiler keep the state in a register.
    RandomSource local = random;
    // From factor 4 on, every midpoint draws: its edge spans one cell or
    // more. Unless the amplitudes wrap past 32 bits, where some may not.
    const std::uint64_t longestSide = std::uint64_t(std::max(map.Width, map.Height));
    const bool alwaysDraws = factor >= 4 && longestSide * std::uint64_t(factor) < (std::uint64_t(1) << 32);
    Fill(map, local, FillFlags{factor, portrait, alwaysDraws, seamless}, onPool);
    random = local;
}

} // namespace

void GenerateMap(HeightMap& map, RandomSource& random, std::int32_t factor, bool portrait, Tiling tiling,
                 Threads threads)
{
    if (tiling == Tiling::Plain) {
        FillGrid(map, random, factor, portrait, false, threads);
        return;
    }
    HeightMap grid(map.Width + 1, map.Height + 1);
    FillGrid(grid, random, factor, portrait, true, threads);
    CutSeamlessPicture(grid, map);
}

} // namespace fluxel
