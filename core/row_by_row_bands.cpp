#include "fill_ways.h"
#include "row_by_row.h"
#include "worker_pool.h"

#include <algorithm>

namespace fluxel {

namespace {

// Level by level on the worker pool: the rows of regions some levels down
// are bands, which the threads share out. First, here, the levels above the
// bands in the subdivision's order, then each band's bottom row walked ahead
// (see RowByRow::visitAbove). Then each band with all below it: a band reads
// its top row as the walk left it and writes its bottom row into a copy of
// its own, as the band below reads the map's row meanwhile. Each thread
// works with a RowByRow of its own.
template <bool Portrait, bool AlwaysDraws, bool Seamless>
void RowByRowInBands(HeightMap& map, RandomSource& random, std::int32_t factor, int levels)
{
    using Rows = RowByRow<Portrait, AlwaysDraws, Seamless>;
    WorkerPool& pool = WorkerPool::instance();
    const RowLevels known(map.Width, map.Height, factor, Portrait, levels);
    Spares<Rows> spares;
    const auto make = [&] { return std::make_unique<Rows>(map, factor, known); };
    std::vector<typename Rows::Band> bands;
    spares.with(make, [&](Rows& rows) { bands = rows.visitAbove(random, BandLevelsFor(pool.threadCount(), levels)); });
    if (Rows::kWalksLater)
        pool.run(int(bands.size()), [&](int b) { spares.with(make, [&](Rows& rows) { rows.walkAhead(bands[b]); }); });

    // The bytes before each copied row's first cell: the row kernels read
    // three bytes before a cell, which in the map lie in the row above.
    constexpr std::size_t kLead = 3;
    pool.run(int(bands.size()), [&](int b) {
        const auto& band = bands[std::size_t(b)];
        std::vector<std::uint8_t> ownBottom;
        if (!band.BottomStart.empty()) {
            ownBottom.assign(kLead, 0);
            ownBottom.insert(ownBottom.end(), band.BottomStart.begin(), band.BottomStart.end());
        }
        spares.with(make, [&](Rows& rows) {
            rows.visitBand(band, b > 0 ? &bands[std::size_t(b) - 1] : nullptr,
                           ownBottom.empty() ? nullptr : ownBottom.data() + kLead);
        });
    });
}

} // namespace

int BandLevelsFor(int threads, int levels)
{
    int bandLevels = 1;
    while ((1 << bandLevels) < 8 * threads && bandLevels < 6)
        ++bandLevels;
    return std::min(bandLevels, levels);
}

void FillRowByRowInBands(HeightMap& map, RandomSource& random, const FillFlags& flags, int levels)
{
    WithFlagsKnown(
        [&]<bool Portrait, bool AlwaysDraws, bool Seamless>() {
            RowByRowInBands<Portrait, AlwaysDraws, Seamless>(map, random, flags.Factor, levels);
        },
        flags.Portrait, flags.AlwaysDraws, flags.Seamless);
}

} // namespace fluxel
