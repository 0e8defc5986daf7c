// The recursion in bands: the regions some levels down, each started from
// the state the recursion reaches it with, shared out over the worker pool.

#include "draw_count.h"
#include "fill_ways.h"
#include "subdivision.h"
#include "worker_pool.h"

#include <algorithm>
#include <span>
#include <vector>

namespace fluxel {

namespace {

// Writes the bottom row of a region, or the top row of one on the
// picture's top border, as its subdivision leaves it, visiting only the
// regions along that row, in their order, and jumping the random state over
// the draws of the others.
class RowWalk {
public:
    RowWalk(HeightMap& map, std::int32_t factor, bool portrait, DrawCount& counts)
        : map_(map), factor_(std::uint32_t(factor)), portrait_(portrait), counts_(counts)
    {
    }

    void walkBottom(int x1, int x2, int y1, int y2, RandomSource random)
    {
        if (x2 - x1 <= 1 && y2 - y1 <= 1)
            return;
        const auto [mx, my, ampX, ampY, splitX, splitY] = splitOf(x1, x2, y1, y2);
        if (!splitX)
            return;
        AdvanceRandom(random, DrawsBeforeBottom(x1 == 0, y1 == 0, splitX, splitY, ampX, ampY));
        std::uint8_t* bottom = map_.Cells.data() + std::size_t(y2) * std::size_t(map_.Width);
        bottom[mx] = MidValue(random, bottom[x1], bottom[x2], ampX);
        if (splitY)
            AdvanceRandom(random, counts_.of(x1, mx, y1, my) + counts_.of(mx, x2, y1, my));
        walkBottom(x1, mx, my, y2, random);
        AdvanceRandom(random, counts_.of(x1, mx, my, y2));
        walkBottom(mx, x2, my, y2, random);
    }

    // The top row written into top rather than the map.
    void walkTop(std::uint8_t* top, int x1, int x2, int y1, int y2, RandomSource random)
    {
        if (x2 - x1 <= 1 && y2 - y1 <= 1)
            return;
        const auto [mx, my, ampX, ampY, splitX, splitY] = splitOf(x1, x2, y1, y2);
        if (!splitX)
            return;
        AdvanceRandom(random, x1 == 0 && splitY && Draws(ampY));
        top[mx] = MidValue(random, top[x1], top[x2], ampX);
        AdvanceRandom(random, (splitY && Draws(ampY)) + Draws(ampX));
        // Not split down, the region's lower quarters lie on the top row.
        const int partsBottom = splitY ? my : y2;
        walkTop(top, x1, mx, y1, partsBottom, random);
        AdvanceRandom(random, counts_.of(x1, mx, y1, partsBottom));
        walkTop(top, mx, x2, y1, partsBottom, random);
    }

private:
    // Where a region splits, and its edges' amplitudes.
    struct Split {
        int Mx, My;
        std::uint32_t AmpX, AmpY;
        bool AcrossX, AcrossY;
    };

    Split splitOf(int x1, int x2, int y1, int y2) const
    {
        const int mx = Middle(x1, x2), my = Middle(y1, y2);
        return {mx, my, std::uint32_t(x2 - x1) * factor_, std::uint32_t(y2 - y1) * factor_,
                SplitsAcross(portrait_, x1, x2, mx), y1 < my};
    }

    HeightMap& map_;
    std::uint32_t factor_;
    bool portrait_;
    DrawCount& counts_;
};

// A region with the random state its subdivision starts from.
struct StartedRegion {
    int X1, X2, Y1, Y2;
    RandomSource Random;
};

// Writes the own midpoints of the region and of its parts down to `levels`
// levels below it, in the subdivision's order, and lists the parts at that
// level with the states they start from; random goes on past all of their
// draws. Every region above that level must be split both ways.
template <bool Portrait, bool AlwaysDraws, bool Seamless>
void ListRegionsBelow(HeightMap& map, std::int32_t factor, DrawCount& counts, int x1, int x2, int y1, int y2,
                      int levels, RandomSource& random, std::vector<StartedRegion>& regions)
{
    if (levels == 0) {
        regions.push_back({x1, x2, y1, y2, random});
        AdvanceRandom(random, counts.of(x1, x2, y1, y2));
        return;
    }
    const int mx = Middle(x1, x2), my = Middle(y1, y2);
    Subdivision<Portrait, AlwaysDraws, Seamless>(map, random, factor).midpoints(x1, x2, y1, y2, mx, my);
    const auto below = [&](int left, int right, int top, int bottom) {
        ListRegionsBelow<Portrait, AlwaysDraws, Seamless>(map, factor, counts, left, right, top, bottom, levels - 1, random,
                                                regions);
    };
    below(x1, mx, y1, my);
    below(mx, x2, y1, my);
    below(x1, mx, my, y2);
    below(mx, x2, my, y2);
}

// Large pictures, in bands of the regions some levels down, which the
// worker pool's threads share out. First the own midpoints of the regions
// above, then each row between two bands, written ahead by walks along it.
// Each band's regions are visited left to right, each from the random state
// the draws before it leave; a band reads its top row as the band above
// leaves it. A band works on a copy of its bottom row as it was before the
// walks: in a portrait picture, a region one cell wide writes its bottom
// midpoint over a corner already on the row, so the band must see the row's
// cells change as they would have. In a seamless picture the last band's
// bottom row stands for the top row, which the first band writes meanwhile:
// the last band works on a copy of it walked ahead.
template <bool Portrait, bool AlwaysDraws, bool Seamless>
void SubdivideInBands(HeightMap& map, RandomSource& random, std::int32_t factor, int levels)
{
    DrawCount counts(factor, Portrait);
    std::vector<StartedRegion> regions;
    ListRegionsBelow<Portrait, AlwaysDraws, Seamless>(map, factor, counts, 0, map.Width - 1, 0, map.Height - 1, levels,
                                                      random, regions);
    std::stable_sort(regions.begin(), regions.end(),
                     [](const StartedRegion& a, const StartedRegion& b) { return a.Y1 < b.Y1; });
    const std::size_t perBand = std::size_t(1) << levels;
    const int bands = int(regions.size() / perBand);
    const auto band = [&](int b) { return std::span(regions).subspan(std::size_t(b) * perBand, perBand); };

    std::vector<std::vector<std::uint8_t>> ownRows;
    for (int b = 0; b + 1 < bands; ++b) {
        const std::uint8_t* row = map.row(band(b).front().Y2);
        ownRows.emplace_back(row, row + map.Width);
    }
    if (Seamless)
        ownRows.emplace_back(map.row(0), map.row(0) + map.Width);
    const int ownRowCount = int(ownRows.size());
    // Each walk writes its own row and reads nothing else, so the threads
    // share them out too, each with its own remembered counts.
    WorkerPool& pool = WorkerPool::instance();
    Spares<DrawCount> threadCounts;
    pool.run(ownRowCount, [&](int b) {
        threadCounts.with([&] { return std::make_unique<DrawCount>(factor, Portrait); }, [&](DrawCount& counted) {
            RowWalk walk(map, factor, Portrait, counted);
            if (b + 1 < bands) {
                for (const StartedRegion& region : band(b))
                    walk.walkBottom(region.X1, region.X2, region.Y1, region.Y2, region.Random);
            } else {
                for (const StartedRegion& region : band(0))
                    walk.walkTop(ownRows.back().data(), region.X1, region.X2, region.Y1, region.Y2, region.Random);
            }
        });
    });

    pool.run(bands, [&](int b) {
        const bool ownBottom = b < ownRowCount;
        for (const StartedRegion& region : band(b)) {
            // Drawn from a copy on this thread's own stack: a state beside
            // another thread's would share a cache line that both write.
            RandomSource regionRandom = region.Random;
            Subdivision<Portrait, AlwaysDraws, Seamless, true>(map, regionRandom, factor, ownBottom ? region.Y2 : -1,
                                                               ownBottom ? ownRows[std::size_t(b)].data() : nullptr)
                .visit(region.X1, region.X2, region.Y1, region.Y2);
        }
    });
}

// How many levels down the bands start: eight bands in a landscape picture
// whose regions above are all split both ways, else the two halves. In a
// landscape picture every cell is written once, so the regions above may
// all be done first. In a portrait one, a region one cell wide writes its
// bottom midpoint over a corner, which regions of the band below, visited
// before it in the subdivision's order, must see as it was.
int BandLevels(int width, int height, bool portrait)
{
    constexpr int kLevels = 3;
    return !portrait && std::min(width, height) - 1 >= (4 << kLevels) ? kLevels : 1;
}

} // namespace

void FillRecursivelyInBands(HeightMap& map, RandomSource& random, const FillFlags& flags)
{
    const int levels = BandLevels(map.Width, map.Height, flags.Portrait);
    WithFlagsKnown(
        [&]<bool Portrait, bool AlwaysDraws, bool Seamless>() {
            SubdivideInBands<Portrait, AlwaysDraws, Seamless>(map, random, flags.Factor, levels);
        },
        flags.Portrait, flags.AlwaysDraws, flags.Seamless);
}

} // namespace fluxel
