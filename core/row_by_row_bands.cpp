#include "fill_ways.h"
#include "helper_thread.h"
#include "row_by_row.h"

#include <algorithm>

namespace fluxel {

namespace {

// Level by level on both threads: the rows of regions some levels down
// are bands, which the threads share out, each taking the next band not yet
// taken, so that the thread on the faster core takes more. First, here, the
// levels above the bands in the subdivision's order, each band's bottom row
// walked ahead as it is reached (see RowByRow::visitAbove). Then each band
// with all below it: a band reads its top row as the walk left it and
// writes its bottom row into a copy of its own, as the band below reads the
// map's row meanwhile.
template <bool Portrait, bool AlwaysDraws, bool Seamless>
void RowByRowInBands(HeightMap& map, RandomSource& random, std::int32_t factor, int levels)
{
    // Sixteen bands let the faster core take its share within a sixteenth.
    constexpr int kBandLevels = 4;
    using Rows = RowByRow<Portrait, AlwaysDraws, Seamless>;
    Rows caller(map, factor, levels), helper(map, factor, levels);
    const std::vector<typename Rows::Band> bands = caller.visitAbove(random, std::min(levels, kBandLevels));
    // The bytes before each copied row's first cell: the row kernels read
    // three bytes before a cell, which in the map lie in the row above.
    constexpr std::size_t kLead = 3;
    const auto visitBand = [&](Rows& rows, int b) {
        const auto& band = bands[std::size_t(b)];
        std::vector<std::uint8_t> ownBottom;
        if (!band.BottomStart.empty()) {
            ownBottom.assign(kLead, 0);
            ownBottom.insert(ownBottom.end(), band.BottomStart.begin(), band.BottomStart.end());
        }
        rows.visitBand(band, b > 0 ? &bands[std::size_t(b) - 1] : nullptr,
                       ownBottom.empty() ? nullptr : ownBottom.data() + kLead);
    };
    ShareOut(
        int(bands.size()), [&](int b) { visitBand(helper, b); }, [&](int b) { visitBand(caller, b); });
}

} // namespace

void FillRowByRowInBands(HeightMap& map, RandomSource& random, const FillFlags& flags, int levels)
{
    WithFlagsKnown(
        [&]<bool Portrait, bool AlwaysDraws, bool Seamless>() {
            RowByRowInBands<Portrait, AlwaysDraws, Seamless>(map, random, flags.Factor, levels);
        },
        flags.Portrait, flags.AlwaysDraws, flags.Seamless);
}

} // namespace fluxel
