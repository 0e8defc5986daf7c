#include "generator.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <utility>
#include <vector>

namespace fluxel {
namespace {

std::uint32_t StateAfterDraws(std::uint32_t seed, int draws)
{
    RandomSource random{seed};
    for (int i = 0; i < draws; ++i)
        RandomBelow(random, 1);
    return random.GeneratorState;
}

TEST(AdvanceRandom, EqualsDrawingOneAtATime)
{
    for (std::uint64_t draws : {0, 1, 2, 3, 64, 1000, 123457}) {
        RandomSource jumped{987654321};
        AdvanceRandom(jumped, draws);
        EXPECT_EQ(jumped.GeneratorState, StateAfterDraws(987654321, int(draws))) << draws;
    }
}

struct MidValueCase {
    std::uint32_t state;
    std::uint8_t a, b;
    std::uint32_t c;
    std::uint8_t expected;
    int draws;
};

TEST(MidValue, WorkedCases)
{
    const MidValueCase cases[] = {
        {12345, 10, 20, 3, 15, 0},       // h <= 1: the plain mean, no draw
        {12345, 0, 0, 0, 1, 0},          // a mean of 0 becomes 1
        {0, 10, 20, 4, 14, 1},           // r = 0: 15 + 0 - 1
        {0, 10, 20, 100, 1, 1},          // 15 + 0 < 25: clamped to 1
        {0, 250, 250, 100, 225, 1},
        {0, 255, 255, 40, 245, 1},
        {4294967295u, 250, 250, 1000, 228, 1}, // 250 + 484 - 250 wraps to its low byte
    };
    for (const MidValueCase& test : cases) {
        RandomSource random{test.state};
        EXPECT_EQ(MidValue(random, test.a, test.b, test.c), test.expected)
            << "MidValue(" << int(test.a) << ", " << int(test.b) << ", " << test.c << ") from " << test.state;
        EXPECT_EQ(random.GeneratorState, StateAfterDraws(test.state, test.draws));
    }
}

TEST(RandomBelow, CornerDrawsFromStateZero)
{
    RandomSource random{0};
    std::vector<std::uint32_t> corners;
    for (int i = 0; i < 4; ++i)
        corners.push_back(RandomBelow(random, 255) + 1);
    EXPECT_EQ(corners, (std::vector<std::uint32_t>{1, 9, 220, 52}));
    EXPECT_EQ(RandomBelow(random, 0), 0u);
}

struct MapCase {
    const char* name;
    int width, height;
    std::int32_t factor;
    std::uint32_t seed;
    int draws;
    std::vector<std::uint8_t> expected; // rows from the top; 0 = never written
};

void PrintTo(const MapCase& test, std::ostream* out)
{
    *out << test.name;
}

class WorkedMaps : public testing::TestWithParam<MapCase> {};

TEST_P(WorkedMaps, AreReproducedWithTheirDrawCount)
{
    const MapCase& test = GetParam();
    HeightMap map(test.width, test.height);
    RandomSource random{test.seed};
    GenerateMap(map, random, test.factor, test.width < test.height);
    EXPECT_EQ(testing_support::CellBytes(map), test.expected);
    EXPECT_EQ(random.GeneratorState, StateAfterDraws(test.seed, test.draws));
}

const std::vector<std::uint8_t> kSmooth5x5 = {1,   3,   5,   7,  9,  55,  46,  37, 28, 19, 110, 90, 70,
                                              50,  30,  165, 134, 103, 72, 41, 220, 178, 136, 94, 52};

INSTANTIATE_TEST_SUITE_P(
    Generator, WorkedMaps,
    testing::Values(
        MapCase{"Factor1", 5, 5, 1, 0, 8, {1, 3, 5, 7, 9, 55, 46, 37, 28, 19, 109, 89, 69, 49, 29, 164, 133, 102, 71, 40, 220, 177, 135, 93, 52}},
        MapCase{"Factor10", 5, 5, 10, 0, 20, {1, 3, 8, 3, 9, 51, 42, 32, 24, 20, 105, 85, 67, 41, 26, 159, 129, 102, 68, 41, 220, 172, 129, 88, 52}},
        MapCase{"Factor0", 5, 5, 0, 0, 4, kSmooth5x5},
        MapCase{"MinimumFactorEvenSpans", 5, 5, INT_MIN, 0, 4, kSmooth5x5},
        MapCase{"MinimumFactorOddSpans", 4, 4, INT_MIN, 0, 8, {1, 213, 111, 9, 1, 54, 27, 1, 110, 27, 26, 26, 220, 1, 26, 52}},
        MapCase{"Landscape6x3", 6, 3, 4, 1, 17, {9, 59, 112, 165, 193, 220, 30, 56, 86, 111, 125, 143, 52, 54, 59, 66, 67, 70}},
        MapCase{"Portrait3x6", 3, 6, 4, 1, 28, {60, 166, 220, 58, 138, 178, 57, 112, 141, 63, 90, 102, 63, 79, 84, 57, 67, 70}},
        MapCase{"OneColumn", 1, 5, 3, 0, 6, {9, 0, 31, 0, 52}},
        MapCase{"OneRow", 4, 1, 3, 0, 8, {220, 136, 93, 52}},
        MapCase{"OnePixel", 1, 1, 7, 0, 4, {52}}),
    [](const testing::TestParamInfo<MapCase>& info) { return std::string(info.param.name); });

TEST(GenerateMap, OverwritesAnEarlierPictureWhereverItReaches)
{
    HeightMap map(5, 5);
    RandomSource first{0};
    GenerateMap(map, first, 10, false);
    const auto fresh = map.Cells;

    map.Cells.assign(map.Cells.size(), 77);
    RandomSource again{0};
    GenerateMap(map, again, 10, false);
    EXPECT_EQ(map.Cells, fresh);

    // A picture one pixel wide is the one shape that leaves cells alone.
    HeightMap column(1, 5);
    column.Cells.assign(5, 77);
    RandomSource random{0};
    GenerateMap(column, random, 3, true);
    EXPECT_EQ(testing_support::CellBytes(column), (std::vector<std::uint8_t>{9, 77, 31, 77, 52}));
}

TEST(GenerateMap, ContinuesTheRandomSequence)
{
    HeightMap map(40, 30);
    RandomSource random{2024};
    GenerateMap(map, random, 1, false);
    const auto first = map.Cells;
    GenerateMap(map, random, 1, false);
    EXPECT_NE(map.Cells, first);
}

// Heights wrap at the top (a midpoint past 255 starts again from 1) and a
// colour rotation runs through 1..255 and round, so the distance of two
// heights is taken on that ring of 255.
int HeightDistance(std::uint8_t a, std::uint8_t b)
{
    const int d = std::abs(int(a) - int(b));
    return std::min(d, 255 - d);
}

// The mean distance of the heights on either side of a line between two
// columns: across the picture's edge, last to first, and between
// neighbours inside, on average over the lines.
struct Steps {
    double across = 0, inside = 0;
};

Steps ColumnSteps(const HeightMap& map)
{
    Steps steps;
    for (int y = 0; y < map.Height; ++y)
        steps.across += HeightDistance(map.at(map.Width - 1, y), map.at(0, y));
    for (int x = 0; x + 1 < map.Width; ++x)
        for (int y = 0; y < map.Height; ++y)
            steps.inside += HeightDistance(map.at(x, y), map.at(x + 1, y));
    steps.across /= map.Height;
    steps.inside /= double(map.Height) * (map.Width - 1);
    return steps;
}

HeightMap Transposed(const HeightMap& map)
{
    HeightMap turned(map.Height, map.Width);
    for (int y = 0; y < map.Height; ++y)
        for (int x = 0; x < map.Width; ++x)
            turned.at(y, x) = map.at(x, y);
    return turned;
}

// Laid side by side, a seamless picture steps from its last column to its
// first as between its own columns, and so for rows; a plain one jumps
// there. Over five seeds the step across is at most 1.5 times the mean step
// inside, at factor 1 too, where the steps are mostly below one height and
// a cut along a line the subdivision draws first would step half as much
// again as the others.
TEST(SeamlessMap, StepsAcrossItsEdgesAsBetweenItsNeighbours)
{
    const std::pair<int, int> sizes[] = {{192, 128}, {128, 192}, {161, 97}, {97, 161}};
    for (const auto& [width, height] : sizes)
        for (const std::int32_t factor : {1, 2, 5, 50}) {
            SCOPED_TRACE(testing::Message() << width << "x" << height << " factor " << factor);
            Steps seamlessTotals[2];
            for (std::uint32_t seed = 1; seed <= 5; ++seed) {
                const bool portrait = width < height;
                HeightMap seamless(width, height), plain(width, height), larger(width + 1, height + 1);
                RandomSource seamlessRandom{seed}, plainRandom{seed}, largerRandom{seed};
                GenerateMap(seamless, seamlessRandom, factor, portrait, Tiling::Seamless);
                GenerateMap(plain, plainRandom, factor, portrait);
                GenerateMap(larger, largerRandom, factor, portrait);
                EXPECT_EQ(seamlessRandom.GeneratorState, largerRandom.GeneratorState) << "seed " << seed;
                for (const bool rows : {false, true}) {
                    const Steps tiled = ColumnSteps(rows ? Transposed(seamless) : seamless);
                    const Steps untiled = ColumnSteps(rows ? Transposed(plain) : plain);
                    EXPECT_GT(untiled.across, 1.5 * untiled.inside) << "seed " << seed << (rows ? " rows" : " columns");
                    seamlessTotals[rows].across += tiled.across;
                    seamlessTotals[rows].inside += tiled.inside;
                }
            }
            EXPECT_LE(seamlessTotals[0].across, 1.5 * seamlessTotals[0].inside) << "columns";
            EXPECT_LE(seamlessTotals[1].across, 1.5 * seamlessTotals[1].inside) << "rows";
        }
}

} // namespace
} // namespace fluxel
