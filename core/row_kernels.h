#pragma once

// The level-by-level walk's row kernels: the regions of one row many at a
// time in vector lanes, each exactly as RegionMidpoints does it alone. All
// that a vector's lanes read is loaded before they write, as none reads
// what another of them writes; a region's left midpoint is the right one of
// the region before. Above the lowest level a lane is a region; at the
// lowest, where regions are one or two cells wide, a lane is a column.
// Written once for every processor: the widest vectors the processor has
// are picked when the program runs.

#include "random.h"

#include <cstddef>
#include <cstdint>

namespace fluxel {

// The jumps from the state a region's own midpoints leave, where its
// top-left quarter starts, to where its top-right, bottom-left and
// bottom-right quarters start. In a row they depend on a region only
// through its width and whether it is the first (on the picture's left
// border), and the regions of a level have at most two widths.
struct QuarterJumps {
    RandomJump First[3];
    int Widths[2];
    RandomJump Others[2][3];

    const RandomJump* of(std::size_t region, int width) const
    {
        return region == 0 ? First : Others[width == Widths[0] ? 0 : 1];
    }
};

// The kernels read up to a vector's lanes past a row's last region in the
// arrays of states, of kept corners and of columns' regions: they are this
// much longer.
constexpr std::size_t kRowSlack = 64;

// A row of regions, none on the picture's top border, as the kernels read
// it: region i spans the columns Bounds[i] .. Bounds[i + 1] and starts from
// States[i]. The rows lie at least three bytes into the map or into a copy
// with three bytes before it: the kernels read a cell as the last of four.
struct RegionRow {
    const int* Bounds;
    std::size_t Regions;
    const std::uint32_t* States;
    const std::uint8_t* Top;
    std::uint8_t* Middle;
    std::uint8_t* Bottom;
    std::uint32_t Factor;
    bool Portrait, AlwaysDraws;
    // Portrait: region i reads its top-right corner from Kept[i + 1] where
    // i + 1 is a multiple of KeptMask + 1 (see RowByRow).
    std::size_t KeptMask;
    const std::uint8_t* Kept;
    // The lowest level's: for each column, the region it lies in (the one
    // it is the left end of, for a region's ends).
    const std::uint32_t* RegionOfColumn;
};

// Regions first .. end - 1 (first at least 1) of a row split both ways, with the start states
// of their quarters, two for each region in upperStates and lowerStates.
// The regions of the row are spanY rows high.
void SplitRegions(const RegionRow& row, std::size_t first, std::size_t end, int spanY, const QuarterJumps& jumps,
                  std::uint32_t* upperStates, std::uint32_t* lowerStates);

// Regions first .. end - 1 of a row of the lowest level two
// cells high: the right midpoint of each, then in those two wide the bottom
// one and the centre; in a portrait picture those one wide have them too,
// at their left column. Column by column, as LowestBottoms.
void LowestSplitRegions(const RegionRow& row, std::size_t first, std::size_t end);

// Regions first .. end - 1 of a row of the lowest level one
// cell high: the bottom midpoints of those two cells wide. Column by column,
// where SplitRegions goes region by region: each lane a column, with
// contiguous loads and stores in place of gathers and a store a cell.
void LowestBottoms(const RegionRow& row, std::size_t first, std::size_t end);

} // namespace fluxel
