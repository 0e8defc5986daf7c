#pragma once

#include "row_kernels.h"
#include "subdivision.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

namespace fluxel {

// What the level-by-level walk knows of a picture before it starts, the
// same for every thread that walks a part: each level's bounds, and the
// quarters' jumps for each kind of row the levels above the lowest have.
// The jumps depend on a row only through its span and whether it is the
// top one; a level has at most four such kinds.
class RowLevels {
public:
    RowLevels(int width, int height, std::int32_t factor, bool portrait, int regularLevels);

    std::size_t count() const { return bounds_.size(); }
    const std::vector<int>& bounds(std::size_t level) const { return bounds_[level]; }
    const QuarterJumps& jumps(std::size_t level, int y1, int y2) const;
    // All the draws of the picture.
    std::uint64_t draws() const { return draws_; }
    // For each column, the lowest level's region it lies in (RegionRow).
    const std::uint32_t* regionOfColumn() const { return regionOfColumn_.data(); }

private:
    struct RowKind {
        int Span;
        bool AtTop;
        QuarterJumps Jumps;
    };

    std::vector<std::vector<int>> bounds_;
    std::vector<std::vector<RowKind>> kinds_;
    std::uint64_t draws_;
    std::vector<std::uint32_t> regionOfColumn_;
};

// The subdivision level by level, a row of regions at a time: the regions
// of a row, left to right, then the two rows of their quarters, each with
// its own quarters below it, before the next row. Every region starts from
// the random state the plain recursion reaches it with, jumped to from its
// parent's, so the map is the recursion's though the order differs: in a
// landscape picture every cell is written once and read only after that.
// Taken where every level down to `regularLevels` splits all its regions
// both ways and the level below that draws nothing beneath it.
//
// In a portrait picture a region one cell wide writes its bottom midpoint
// over its bottom-left corner. The recursion visits the region left of and
// below that corner before the overwriting one when their columns part
// higher up the tree than their rows do; that region then reads the corner
// as it was, kept from before its row above was visited.
template <bool Portrait, bool AlwaysDraws, bool Seamless>
class RowByRow {
public:
    RowByRow(HeightMap& map, std::int32_t factor, const RowLevels& levels)
        : grid_{map.Cells.data(), std::size_t(map.Width), std::uint32_t(factor), -1, nullptr, map.Height - 1},
          levels_(levels), states_(levels.count()), height_(map.Height)
    {
        for (std::size_t k = 0; k < states_.size(); ++k) {
            const std::size_t regions = levels.bounds(k).size() - 1;
            states_[k].UpperStates.resize(regions + kRowSlack);
            states_[k].LowerStates.resize(regions + kRowSlack);
            if (Portrait)
                for (std::vector<std::uint8_t>& kept : states_[k].KeptBottom)
                    kept.resize(regions + 1 + kRowSlack);
        }
    }

    void visit(RandomSource& random)
    {
        states_[0].UpperStates[0] = random.GeneratorState;
        visitRow(0, 0, 0, height_ - 1);
        AdvanceRandom(random, levels_.draws());
    }

    // A row of regions `bandLevel` levels down, which one thread visits with
    // all that lies below it while the other thread visits other bands.
    struct Band {
        std::size_t Depth; // its level
        int Row, Y1, Y2;
        std::vector<std::uint32_t> States;
        // Its bottom row as the band starts from it: for every band but the
        // last, as the levels above left it, where the band below also finds
        // the corners it keeps; for a seamless picture's last band, the top
        // row walked ahead, which stands for it. Empty for a plain picture's
        // last band, which works on the map's row.
        std::vector<std::uint8_t> BottomStart;
    };

    // Whether visitAbove leaves the bands' bottom rows to walkAhead. In a
    // landscape picture no region above the bands reads what a band writes,
    // so the walks may come after them, and on many threads at once. In a
    // portrait one, a region one cell wide writes its bottom midpoint over
    // a corner that regions visited after it read, and a seamless picture's
    // first band walks the row that stands for the last band's bottom.
    static constexpr bool kWalksLater = !Portrait && !Seamless;

    // Visits the levels above `bandLevel` in the order visit() does, but
    // lists the bands instead of visiting them; random goes on past the
    // whole picture's draws. Each band's bottom row is walked ahead as its
    // visit will leave it, so that the regions visited after it here, and
    // the band below, read that row as in the recursion: when it is reached,
    // or later by walkAhead (see kWalksLater).
    std::vector<Band> visitAbove(RandomSource& random, int bandLevel)
    {
        bandLevel_ = bandLevel;
        visit(random);
        bandLevel_ = -1;
        grid_.ownRow = -1;
        grid_.ownRowCells = nullptr;
        return std::move(bands_);
    }

    // Walks a band's bottom row ahead, as visitAbove does unless kWalksLater.
    void walkAhead(Band& band)
    {
        if (band.Y2 == grid_.bottom)
            return;
        std::uint8_t* bottom = grid_.row(band.Y2);
        band.BottomStart.assign(bottom, bottom + grid_.width);
        walkBottom(band, bottom);
    }

    // Visits a band listed by visitAbove, above it the band before (nullptr
    // for the first), writing its bottom row into ownBottom, which holds the
    // band's BottomStart.
    void visitBand(const Band& band, const Band* above, std::uint8_t* ownBottom)
    {
        LevelStates& level = states_[band.Depth];
        std::copy(band.States.begin(), band.States.end(), (band.Row & 1 ? level.LowerStates : level.UpperStates).begin());
        if (Portrait && above)
            keepCornersAbove(band, above->BottomStart);
        grid_.ownRow = ownBottom ? band.Y2 : -1;
        grid_.ownRowCells = ownBottom;
        visitRow(band.Depth, band.Row, band.Y1, band.Y2);
    }

private:
    // A level's states as this thread's walk goes.
    struct LevelStates {
        // The start states of the regions of the row being visited: upper
        // quarters' rows and lower quarters' rows alternate.
        std::vector<std::uint32_t> UpperStates, LowerStates;
        // Portrait: each row's bottom corners as they were before it was visited.
        std::vector<std::uint8_t> KeptBottom[2];
    };

    // The regions right of those that read a kept corner in a row are the
    // multiples of this (row > 0): those whose column parts from the one
    // left of it higher up the tree than the row from the row above.
    static std::size_t keptCornerStep(int row) { return std::size_t(2) << __builtin_ctz(unsigned(row)); }

    // As in the recursion, regions no more than one cell a side are left
    // alone: a portrait one would split across.
    template <typename Midpoints>
    static void visitLowestRegion(std::size_t i, const std::vector<int>& bounds, int y1, int y2,
                                  const std::uint32_t* states, Midpoints& midpoints)
    {
        std::uint32_t state = states[i];
        if (bounds[i + 1] - bounds[i] > 1 || y2 - y1 > 1)
            midpoints(i, state);
    }

    // The corners a band's first rows at each level keep from the band above
    // (see KeptBottom), from that band's bottom row as it was before.
    void keepCornersAbove(const Band& band, const std::vector<std::uint8_t>& rowBefore)
    {
        for (std::size_t k = band.Depth; k < levels_.count(); ++k) {
            const int row = band.Row << (k - band.Depth);
            const std::vector<int>& bounds = levels_.bounds(k);
            std::uint8_t* keep = states_[k].KeptBottom[(row & 1) ^ 1].data();
            for (std::size_t i = keptCornerStep(row); i + 1 < bounds.size(); i += keptCornerStep(row))
                keep[i] = rowBefore[std::size_t(bounds[i])];
        }
    }

    // Lists the band and walks its bottom row ahead (see kWalksLater); the
    // first band of a seamless picture walks its top row into a copy, which
    // stands for the map's bottom row from then on here and in the last band.
    void listBand(std::size_t k, int row, int y1, int y2, const std::uint32_t* states)
    {
        const std::vector<int>& bounds = levels_.bounds(k);
        Band& band = bands_.emplace_back(Band{k, row, y1, y2, {states, states + bounds.size() - 1}, {}});
        if (Seamless && y1 == 0) {
            seamRow_.assign(grid_.row(0), grid_.row(0) + grid_.width);
            walkTop(band, seamRow_.data());
            grid_.ownRow = grid_.bottom;
            grid_.ownRowCells = seamRow_.data();
        }
        if (y2 < grid_.bottom) {
            if (!kWalksLater)
                walkAhead(band);
        } else if (Seamless) {
            band.BottomStart = seamRow_;
        }
    }

    // The states a region's top midpoint (on the picture's top border) is
    // drawn from and its own midpoints leave; its bottom midpoint, drawn
    // last, is drawn from the latter.
    struct RegionStates {
        std::uint32_t Top, After;
    };

    RegionStates statesOf(std::uint32_t start, int x1, int x2, int y1, int y2) const
    {
        const std::uint32_t ampX = std::uint32_t(x2 - x1) * grid_.factor, ampY = std::uint32_t(y2 - y1) * grid_.factor;
        const bool drawsX = SplitsAcross(Portrait, x1, x2, Middle(x1, x2)) && Draws(ampX);
        const bool drawsY = y1 < Middle(y1, y2) && Draws(ampY);
        const std::uint32_t top = JumpOver((x1 == 0 && drawsY) + (y1 == 0 && drawsX)).From(start);
        return {top, JumpOver(drawsY + drawsX).From(top)};
    }

    // Writes a band's bottom row as its visit will leave it: level by level,
    // only the regions of the band's last row at each, in their order. Those
    // are all the regions that write on that row, and each reads there only
    // cells written before it in the recursion too.
    void walkBottom(const Band& band, std::uint8_t* bottom)
    {
        std::vector<std::uint32_t> states = band.States, below;
        const int y2 = band.Y2;
        int y1 = band.Y1;
        for (std::size_t k = band.Depth;; ++k) {
            const std::vector<int>& bounds = levels_.bounds(k);
            const bool lowest = k + 1 == levels_.count();
            const QuarterJumps* jumps = lowest ? nullptr : &levels_.jumps(k, y1, y2);
            below.resize(2 * states.size());
            for (std::size_t i = 0; i < states.size(); ++i) {
                const int x1 = bounds[i], x2 = bounds[i + 1], mx = Middle(x1, x2);
                if (x2 - x1 <= 1 && y2 - y1 <= 1)
                    continue;
                const std::uint32_t after = statesOf(states[i], x1, x2, y1, y2).After;
                if (SplitsAcross(Portrait, x1, x2, mx))
                    bottom[mx] = MidValueFrom(after, bottom[x1], bottom[x2], std::uint32_t(x2 - x1) * grid_.factor);
                if (jumps) {
                    const RandomJump* quarters = jumps->of(i, x2 - x1);
                    below[2 * i] = quarters[1].From(after);
                    below[2 * i + 1] = quarters[2].From(after);
                }
            }
            if (lowest)
                return;
            states.swap(below);
            y1 = Middle(y1, y2);
        }
    }

    // Writes the first band's top row into top as its visit will leave it,
    // as walkBottom does its bottom row.
    void walkTop(const Band& band, std::uint8_t* top)
    {
        std::vector<std::uint32_t> states = band.States, below;
        int y2 = band.Y2;
        for (std::size_t k = band.Depth;; ++k) {
            const std::vector<int>& bounds = levels_.bounds(k);
            const bool lowest = k + 1 == levels_.count();
            const QuarterJumps* jumps = lowest ? nullptr : &levels_.jumps(k, 0, y2);
            below.resize(2 * states.size());
            for (std::size_t i = 0; i < states.size(); ++i) {
                const int x1 = bounds[i], x2 = bounds[i + 1], mx = Middle(x1, x2);
                if (x2 - x1 <= 1 && y2 <= 1)
                    continue;
                const RegionStates drawn = statesOf(states[i], x1, x2, 0, y2);
                if (SplitsAcross(Portrait, x1, x2, mx))
                    top[mx] = MidValueFrom(drawn.Top, top[x1], top[x2], std::uint32_t(x2 - x1) * grid_.factor);
                if (jumps) {
                    below[2 * i] = drawn.After;
                    below[2 * i + 1] = jumps->of(i, x2 - x1)[0].From(drawn.After);
                }
            }
            if (lowest)
                return;
            states.swap(below);
            y2 = Middle(0, y2);
        }
    }

    RegionRow regionRow(const std::vector<int>& bounds, const std::uint32_t* states, std::size_t keptMask,
                        const std::uint8_t* kept, const std::uint8_t* top, std::uint8_t* middle,
                        std::uint8_t* bottom) const
    {
        return RegionRow{bounds.data(), bounds.size() - 1, states, top, middle, bottom, grid_.factor,
                         Portrait, AlwaysDraws, keptMask, kept, levels_.regionOfColumn()};
    }

    void visitRow(std::size_t k, int row, int y1, int y2)
    {
        LevelStates& level = states_[k];
        const std::uint32_t* states = row & 1 ? level.LowerStates.data() : level.UpperStates.data();
        if (int(k) == bandLevel_) {
            listBand(k, row, y1, y2, states);
            return;
        }
        const std::vector<int>& bounds = levels_.bounds(k);
        const std::size_t regions = bounds.size() - 1;
        const int my = Middle(y1, y2);
        const Grid g = grid_;
        std::uint8_t* top = g.row(y1);
        const std::uint8_t* kept = nullptr;
        const std::size_t keptMask = row > 0 ? keptCornerStep(row) - 1 : ~std::size_t(0);
        if (Portrait) {
            const std::uint8_t* bottom = g.bottomRow(y2);
            std::uint8_t* keep = level.KeptBottom[row & 1].data();
            for (std::size_t i = keptCornerStep(row + 1); i < regions; i += keptCornerStep(row + 1))
                keep[i] = bottom[bounds[i]];
            kept = level.KeptBottom[(row & 1) ^ 1].data();
        }
        const auto midpoints = [&](std::size_t i, std::uint32_t& state) {
            const int x1 = bounds[i], x2 = bounds[i + 1];
            if (Portrait && i + 1 < regions && ((i + 1) & keptMask) == 0) {
                const std::uint8_t now = top[x2];
                top[x2] = kept[i + 1];
                RegionMidpoints<Portrait, AlwaysDraws, Seamless, true>(g, x1, x2, y1, y2, Middle(x1, x2), my, state);
                top[x2] = now;
            } else {
                RegionMidpoints<Portrait, AlwaysDraws, Seamless, true>(g, x1, x2, y1, y2, Middle(x1, x2), my, state);
            }
        };
        // The picture's left and top border take the general code, and in a
        // seamless picture its right and bottom border too; the rest the
        // lowest level's own, or sixteen regions at a time.
        const bool borderRow = y1 == 0 || (Seamless && y2 == g.bottom);
        if (k + 1 == levels_.count()) {
            if (borderRow) {
                for (std::size_t i = 0; i < regions; ++i)
                    visitLowestRegion(i, bounds, y1, y2, states, midpoints);
                return;
            }
            visitLowestRegion(0, bounds, y1, y2, states, midpoints);
            if (regions > 1) {
                // The last region takes the general code, for a seamless
                // picture's right border.
                const RegionRow cells = regionRow(bounds, states, keptMask, kept, top, g.row(my), g.bottomRow(y2));
                if (y2 - y1 == 1)
                    LowestBottoms(cells, 1, regions - 1);
                else
                    LowestSplitRegions(cells, 1, regions - 1);
                visitLowestRegion(regions - 1, bounds, y1, y2, states, midpoints);
            }
            return;
        }
        const QuarterJumps& jumps = levels_.jumps(k, y1, y2);
        LevelStates& below = states_[k + 1];
        const auto visit = [&](std::size_t i) {
            std::uint32_t state = states[i];
            midpoints(i, state);
            const RandomJump* quarters = jumps.of(i, bounds[i + 1] - bounds[i]);
            below.UpperStates[2 * i] = state;
            below.UpperStates[2 * i + 1] = quarters[0].From(state);
            below.LowerStates[2 * i] = quarters[1].From(state);
            below.LowerStates[2 * i + 1] = quarters[2].From(state);
        };
        if (borderRow) {
            for (std::size_t i = 0; i < regions; ++i)
                visit(i);
        } else {
            // The last region takes the general code, for a seamless
            // picture's right border.
            visit(0);
            if (regions > 2)
                SplitRegions(regionRow(bounds, states, keptMask, kept, top, g.row(my), g.bottomRow(y2)), 1, regions - 1,
                             y2 - y1, jumps, below.UpperStates.data(), below.LowerStates.data());
            if (regions > 1)
                visit(regions - 1);
        }
        visitRow(k + 1, 2 * row, y1, my);
        visitRow(k + 1, 2 * row + 1, my, y2);
    }

    Grid grid_;
    const RowLevels& levels_;
    std::vector<LevelStates> states_;
    int height_;
    // While visitAbove runs: the level of the bands, the bands listed and a
    // seamless picture's top row walked ahead.
    int bandLevel_ = -1;
    std::vector<Band> bands_;
    std::vector<std::uint8_t> seamRow_;
};

} // namespace fluxel
