#include "draw_count.h"
#include "fill_ways.h"
#include "row_by_row.h"

#include <algorithm>

namespace fluxel {

// The levels RowByRow takes a picture in: those from the top where every
// region is split both ways (both spans at least 2), then one whose regions
// are at most 2 cells a side and so split into nothing that draws; -1 when
// the picture's shape has no such levels.
int RowByRowLevels(int width, int height)
{
    int shortestX = width - 1, longestX = width - 1, shortestY = height - 1, longestY = height - 1, levels = 0;
    for (; shortestX >= 2 && shortestY >= 2; ++levels) {
        shortestX /= 2;
        shortestY /= 2;
        longestX -= longestX / 2;
        longestY -= longestY / 2;
    }
    return longestX <= 2 && longestY <= 2 ? levels : -1;
}

namespace {

// The quarters' jumps of a row of regions with these bounds, from y1 to y2.
QuarterJumps JumpsOf(DrawCount& counts, const std::vector<int>& bounds, int y1, int y2)
{
    const int my = Middle(y1, y2);
    const auto regionJumps = [&](std::size_t i, RandomJump (&jumps)[3]) {
        const int x1 = bounds[i], x2 = bounds[i + 1], mx = Middle(x1, x2);
        const std::uint64_t topLeft = counts.of(x1, mx, y1, my), topRight = counts.of(mx, x2, y1, my);
        const std::uint64_t bottomLeft = counts.of(x1, mx, my, y2);
        jumps[0] = JumpOver(topLeft);
        jumps[1] = JumpOver(topLeft + topRight);
        jumps[2] = JumpOver(topLeft + topRight + bottomLeft);
    };
    QuarterJumps jumps{};
    regionJumps(0, jumps.First);
    // The other regions' two widths, or one twice.
    std::size_t widths = 0;
    for (std::size_t i = 1; i + 1 < bounds.size() && widths < 2; ++i) {
        const int width = bounds[i + 1] - bounds[i];
        if (widths == 0 || width != jumps.Widths[0]) {
            jumps.Widths[widths] = width;
            regionJumps(i, jumps.Others[widths++]);
        }
    }
    if (widths == 1) {
        jumps.Widths[1] = jumps.Widths[0];
        std::copy_n(jumps.Others[0], 3, jumps.Others[1]);
    }
    return jumps;
}

} // namespace

RowLevels::RowLevels(int width, int height, std::int32_t factor, bool portrait, int regularLevels)
    : bounds_(std::size_t(regularLevels) + 1), kinds_(std::size_t(regularLevels))
{
    bounds_[0] = {0, width - 1};
    for (std::size_t k = 1; k < bounds_.size(); ++k) {
        const std::vector<int>& above = bounds_[k - 1];
        std::vector<int>& bounds = bounds_[k];
        bounds.reserve(2 * above.size() - 1);
        for (std::size_t i = 0; i + 1 < above.size(); ++i)
            bounds.insert(bounds.end(), {above[i], Middle(above[i], above[i + 1])});
        bounds.push_back(above.back());
    }
    const std::vector<int>& lowest = bounds_.back();
    regionOfColumn_.assign(std::size_t(width) + kRowSlack, std::uint32_t(lowest.size() - 1));
    for (std::size_t i = 0; i + 1 < lowest.size(); ++i)
        std::fill(regionOfColumn_.begin() + lowest[i], regionOfColumn_.begin() + lowest[i + 1], std::uint32_t(i));

    DrawCount counts(factor, portrait);
    draws_ = counts.of(0, width - 1, 0, height - 1);
    // A row of each kind, level by level: the quarters of a kind's row are
    // rows of the kinds below it.
    std::vector<std::pair<int, int>> rows = {{0, height - 1}}, below;
    for (std::size_t k = 0; k < kinds_.size(); ++k) {
        below.clear();
        for (const auto& [y1, y2] : rows) {
            kinds_[k].push_back({y2 - y1, y1 == 0, JumpsOf(counts, bounds_[k], y1, y2)});
            const int my = Middle(y1, y2);
            for (const std::pair<int, int>& part : {std::pair{y1, my}, std::pair{my, y2}}) {
                const auto sameKind = [&](const std::pair<int, int>& row) {
                    return row.second - row.first == part.second - part.first && (row.first == 0) == (part.first == 0);
                };
                if (std::none_of(below.begin(), below.end(), sameKind))
                    below.push_back(part);
            }
        }
        rows.swap(below);
    }
}

const QuarterJumps& RowLevels::jumps(std::size_t level, int y1, int y2) const
{
    const std::vector<RowKind>& kinds = kinds_[level];
    return std::find_if(kinds.begin(), kinds.end(),
                        [&](const RowKind& kind) { return kind.Span == y2 - y1 && kind.AtTop == (y1 == 0); })
        ->Jumps;
}

void FillRowByRow(HeightMap& map, RandomSource& random, const FillFlags& flags, int levels)
{
    const RowLevels known(map.Width, map.Height, flags.Factor, flags.Portrait, levels);
    WithFlagsKnown(
        [&]<bool Portrait, bool AlwaysDraws, bool Seamless>() {
            RowByRow<Portrait, AlwaysDraws, Seamless>(map, flags.Factor, known).visit(random);
        },
        flags.Portrait, flags.AlwaysDraws, flags.Seamless);
}

} // namespace fluxel
