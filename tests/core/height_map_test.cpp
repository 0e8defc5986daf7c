#include "height_map.h"
#include "rotation.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <utility>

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

// A picture one pixel wide leaves cells unwritten: in a reused map they
// must be 0 again, as in a new one, so that the picture is the same, also
// after a rotation's bake has written every cell.
TEST(PrepareMap, ReusesAMapOfTheSizeAsIfItWereNew)
{
    for (const auto& [width, height] : {std::pair{1, 131}, std::pair{97, 61}}) {
        HeightMap map(width, height);
        RandomSource random{5};
        GenerateMap(map, random, 3, width < height);
        BakeRotation(map, 40);
        const std::uint8_t* const cells = map.Cells.data();
        PrepareMap(map, width, height);
        EXPECT_EQ(map.Cells.data(), cells) << width << "x" << height;
        const std::uint32_t state = random.GeneratorState;
        GenerateMap(map, random, 3, width < height);
        EXPECT_EQ(map.Cells, testing_support::GeneratedMap(width, height, 3, state).Cells) << width << "x" << height;
    }
}

TEST(PrepareMap, ReplacesAMapOfAnotherSize)
{
    HeightMap map(30, 20);
    map.Cells.assign(map.Cells.size(), 9);
    PrepareMap(map, 20, 30);
    EXPECT_EQ(map.Width, 20);
    EXPECT_EQ(map.Height, 30);
    EXPECT_EQ(map.Cells, ZeroedBytes(600));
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
