#include "height_map.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace fluxel {
namespace {

// The kernel's fresh pages for large maps, the C library's for small ones:
// either way a new map is zero, also where a written one has just gone.
TEST(HeightMap, ANewMapIsZeroEvenWhereAWrittenOneWas)
{
    for (const int side : {1, 7, 300, 511, 513, 1200, 3000}) {
        {
            HeightMap written(side, side);
            std::fill(written.Cells.begin(), written.Cells.end(), std::uint8_t{0xA5});
        }
        const HeightMap map(side, side);
        ASSERT_EQ(map.Cells.size(), std::size_t(side) * std::size_t(side));
        EXPECT_TRUE(std::all_of(map.Cells.begin(), map.Cells.end(), [](std::uint8_t cell) { return cell == 0; }))
            << side << "x" << side;
    }
}

TEST(HeightMap, CopiesHoldTheSameCells)
{
    HeightMap map(700, 600);
    for (std::size_t i = 0; i < map.Cells.size(); ++i)
        map.Cells[i] = std::uint8_t(i * 31 + 1);
    const HeightMap copy = map;
    EXPECT_EQ(copy.Cells, map.Cells);
    HeightMap assigned(3, 3);
    assigned = map;
    EXPECT_EQ(assigned.Cells, map.Cells);
}

} // namespace
} // namespace fluxel
