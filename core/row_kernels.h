#pragma once

// The level-by-level walk's row kernels: many regions of one row at a time,
// each exactly as RegionMidpoints does it alone.

#include <cstddef>
#include <cstdint>
#include <vector>

namespace fluxel {

// For each region of a row, the jumps from the state its own midpoints leave
// to where its top-right, bottom-left and bottom-right quarters start.
struct QuarterJumps {
    std::vector<std::uint32_t> Multipliers[3], Increments[3];
};

#ifdef __x86_64__
extern const bool kHasAvx512;

// The bottom midpoints of regions two cells wide and one high, starting at
// starts[k] with the states of regions[k], sixteen at a time: states and
// edge ends gathered, the values written back one by one (their cells lie
// apart). Returns how many it wrote; the rest are left to the caller.
std::size_t BottomsSixteenAtATime(bool alwaysDraws, const int* regions, const int* starts, std::size_t count,
                                  std::uint8_t* bottom, const std::uint32_t* states, std::uint32_t amplitude);

// The regions of a portrait picture's lowest level two cells high, from
// region 1 on, sixteen at a time, as RowByRow::lowestSplitRegions does them
// one by one: all that a region reads is gathered before any of the sixteen
// writes, as none reads what another of them writes; a region's left
// midpoint is the right one of the region before. Stops short of the row's
// last region, so that no four bytes read pass the row. Returns the first
// region not done.
std::size_t PortraitSplitRegionsSixteenAtATime(bool alwaysDraws, const int* bounds, std::size_t regions,
                                               std::size_t keptMask, const std::uint8_t* top, std::uint8_t* middle,
                                               std::uint8_t* bottom, const std::uint8_t* kept,
                                               const std::uint32_t* states, std::uint32_t factor);

// A row of regions split both ways, not on the picture's top border, from
// region 1 on, sixteen at a time, as RegionMidpoints does them one by one,
// with the start states of their quarters: all that a region reads is
// gathered before any of the sixteen writes, as none reads what another of
// them writes; its left midpoint is the right one of the region before.
// Bytes are gathered as the fourth of four, so that none read passes the
// row (those before it lie in the row above). Stops short of the row's last
// region; returns the first region not done.
std::size_t SplitRegionsSixteenAtATime(bool portrait, bool alwaysDraws, const int* bounds, std::size_t regions,
                                       std::size_t keptMask, const std::uint8_t* top, std::uint8_t* middle,
                                       std::uint8_t* bottom, const std::uint8_t* kept, const std::uint32_t* states,
                                       std::uint32_t factor, int spanY, const QuarterJumps& jumps,
                                       std::uint32_t* upperStates, std::uint32_t* lowerStates);
#endif

} // namespace fluxel
