/*
 * Tests palette rotation. CycledIndexTable(counter) gives the palette entry shown for each cell
 * value at a counter. BakeRotation writes a stopped rotation into the cells, and NextCounter keeps
 * the counter below kCounterPeriod. UnboundedShown and UnboundedBaked restate that arithmetic on
 * an unbounded tick count. Each test checks that the bounded counter, batched bakes, RenderCycled
 * and TickAfterSteps agree with those two functions over long runs and at every wrap.
 */
#include "rotation.h"

#include "image_render.h"
#include "test_support.h"

#include <gtest/gtest.h>

#include <random>
#include <span>
#include <vector>

namespace fluxel {
namespace {

// The rotation's arithmetic on an unbounded count, as the shown entry and
// the baked value are defined.
int UnboundedShown(int v, long long count)
{
    // The shown entry cycles through 1 to 255 with period 255, while value 0 stays on entry 1; for
    // value 128 after 300 ticks, 428 % 255 = 173, so entry 174 is shown.
    return v == 0 ? 1 : int((v + count) % 255) + 1;
}

int UnboundedBaked(int v, long long count)
{
    // Baking wraps modulo 256 instead, and a result of 0 is lifted to 1; for example 128 + 300 =
    // 428, which leaves 172.
    const int baked = int((v + count) % 256);
    return baked == 0 ? 1 : baked;
}

TEST(Rotation, ShownEntriesAndBakedValues)
{
    const struct {
        int value;
        std::int32_t counter;
        int shown, baked;
    } cases[] = {
        {254, 1, 1, 255},
        {255, 1, 2, 1}, // 256 mod 256 = 0 is stored as 1
        {0, 1, 1, 1},
        {0, 5, 1, 5}, // a never-written cell shows entry 1 but bakes to the count
        {0, 256, 1, 1},
        {1, 0, 2, 1},
        {128, 300, 174, 172},
    };
    for (const auto& test : cases) {
        HeightMap map(1, 1);
        map.Cells = {std::uint8_t(test.value)};
        EXPECT_EQ(CycledIndexTable(test.counter)[std::size_t(test.value)], test.shown)
            << test.value << " at " << test.counter;
        BakeRotation(map, test.counter);
        EXPECT_EQ(map.Cells[0], test.baked) << test.value << " at " << test.counter;
    }
}

// A bake of count 0 leaves every value as it is except 0, which becomes 1.
TEST(Rotation, StopWithoutATickOnlyLiftsZeroes)
{
    HeightMap map(256, 1);
    for (int v = 0; v < 256; ++v)
        map.Cells[std::size_t(v)] = std::uint8_t(v);
    auto expected = map.Cells;
    expected[0] = 1;
    BakeRotation(map, 0);
    EXPECT_EQ(map.Cells, expected);
}

TEST(Rotation, AResumedRotationShowsTheNextEntryFirst)
{
    for (int counter : {1, 2, 17, 100, 200, 255}) {
        // The bound keeps v + counter at 256 or below, where baking modulo 256 and showing modulo
        // 255 agree. For v = 2 stopped at 255, the value would bake to 1 and then show entry 3,
        // while tick 256 of the running rotation shows entry 4.
        for (int v = 1; v + counter <= 256; ++v) {
            HeightMap map(1, 1);
            map.Cells = {std::uint8_t(v)};
            BakeRotation(map, counter);
            // After a bake, rotation starts again from tick 1, and that first picture must match
            // the next tick of the rotation that stopped.
            EXPECT_EQ(CycledIndexTable(1)[map.Cells[0]], CycledIndexTable(counter + 1)[std::size_t(v)])
                << v << " stopped at " << counter;
        }
    }
}

TEST(Rotation, TheBoundedCounterMatchesTheUnboundedCount)
{
    EXPECT_EQ(NextCounter(0), 1);
    EXPECT_EQ(NextCounter(kCounterPeriod - 2), kCounterPeriod - 1);
    EXPECT_EQ(NextCounter(kCounterPeriod - 1), 0);
    // A tick count can be reduced modulo kCounterPeriod with both functions still agreeing only if
    // the period is a multiple of both 255 and 256; these counts straddle 65280, 2^31 and 2^32.
    for (long long ticks : {65279LL, 65280LL, 65281LL, 130560LL, 2147483647LL, 2147483648LL, 4294967303LL,
                            1000000000000LL}) {
        const auto counter = std::int32_t(ticks % kCounterPeriod);
        const IndexTable shown = CycledIndexTable(counter);
        HeightMap map(256, 1);
        for (int v = 0; v < 256; ++v)
            map.Cells[std::size_t(v)] = std::uint8_t(v);
        BakeRotation(map, counter);
        for (int v = 0; v < 256; ++v) {
            EXPECT_EQ(shown[std::size_t(v)], UnboundedShown(v, ticks)) << v << " after " << ticks;
            EXPECT_EQ(map.Cells[std::size_t(v)], UnboundedBaked(v, ticks)) << v << " after " << ticks;
        }
    }
}

TEST(Rotation, ManyBakesAtOnceBakeAsEachInTurn)
{
    // Counts of every kind: none, zero (which only lifts zeroes), whole
    // turns, and large ones, in a seeded order.
    std::mt19937 random(2026);
    std::vector<std::int32_t> counts;
    // Every seventh count is 256 times (i % 5), so zero or whole turns; the rest are random values
    // below 2^31.
    for (int i = 0; i < 2000; ++i)
        counts.push_back(i % 7 == 0 ? std::int32_t(256 * (i % 5)) : std::int32_t(random() % 2147483648u));
    const struct {
        std::size_t bakes;
    } cases[] = {{0}, {1}, {2}, {3}, {17}, {2000}};
    for (const auto& c : cases) {
        HeightMap map(256, 2);
        for (int v = 0; v < 256; ++v) {
            map.Cells[std::size_t(v)] = std::uint8_t(v);
            map.Cells[std::size_t(256 + v)] = std::uint8_t(255 - v);
        }
        // The expectation bakes each count in turn using the unbounded formula; with no bakes the
        // map keeps its 0, so an empty span must not lift zeroes the way a bake of count 0 does.
        ZeroedBytes expected = map.Cells;
        for (std::size_t i = 0; i < c.bakes; ++i)
            for (std::uint8_t& value : expected)
                value = std::uint8_t(UnboundedBaked(value, counts[i]));
        BakeRotations(map, std::span(counts).first(c.bakes));
        EXPECT_EQ(map.Cells, expected) << c.bakes << " bakes";
    }
}

TEST(Rotation, StaysExactThroughHundredsOfThousandsOfTicks)
{
    // Stops right away, around one colour cycle, around the bounded
    // counter's period and after a long run that wraps the counter: 300,000
    // ticks in all.
    const long long rotationLengths[] = {0, 1, 254, 255, 256, 65279, 65280, 65281, 103394};

    // Red is the entry number, so each entry has a colour of its own.
    Palette palette;
    for (int entry = 0; entry < 256; ++entry) {
        palette[3 * std::size_t(entry)] = std::uint8_t(entry);
        palette[3 * std::size_t(entry) + 1] = std::uint8_t(255 - entry);
        palette[3 * std::size_t(entry) + 2] = std::uint8_t(entry * 7);
    }
    HeightMap map(7, 5);
    for (std::size_t i = 0; i < map.Cells.size(); ++i)
        map.Cells[i] = std::uint8_t(i * 73 % 256);
    // Cells 1 to 3 hold 0, 254 and 255, the values where showing and baking wrap.
    map.Cells[1] = 0;
    map.Cells[2] = 254;
    map.Cells[3] = 255;
    // An int copy is the unbounded reference, baked alongside the map after each rotation.
    std::vector<int> unboundedMap(map.Cells.begin(), map.Cells.end());

    Image image = CreateImage(map.Width, map.Height);
    Image expected = CreateImage(map.Width, map.Height);
    long long ticksSoFar = 0;
    for (const long long length : rotationLengths) {
        // Each rotation counts its ticks from 0 again, as it does after a bake.
        std::int32_t counter = 0;
        for (long long tick = 1; tick <= length; ++tick) {
            counter = NextCounter(counter);
            // The picture is rendered from the bounded counter, while the expected picture uses
            // the tick since the rotation began on the reference map.
            RenderCycled(map, palette, counter, image);
            for (int y = 0; y < map.Height; ++y) {
                for (int x = 0; x < map.Width; ++x) {
                    const int value = unboundedMap[std::size_t(y * map.Width + x)];
                    const auto entry = std::size_t(UnboundedShown(value, tick));
                    std::uint8_t* pixel = expected.row(y) + 4 * x;
                    // Only blue, green and red are written; the fourth byte keeps the 255 from
                    // CreateImage, so the rendered image must keep it too.
                    pixel[0] = palette[3 * entry + 2];
                    pixel[1] = palette[3 * entry + 1];
                    pixel[2] = palette[3 * entry];
                }
            }
            // Stopping at the first wrong tick keeps up to 300,000 ticks from each adding a
            // failure.
            ASSERT_EQ(image.Bytes, expected.Bytes) << "tick " << tick << " of a rotation after " << ticksSoFar;
        }
        // The bounded counter is the only record of how long the rotation ran; 103394 ticks, for
        // example, wrap past the period.
        BakeRotation(map, counter);
        for (int& value : unboundedMap)
            value = UnboundedBaked(value, length);
        ASSERT_EQ(std::vector<int>(map.Cells.begin(), map.Cells.end()), unboundedMap)
            << "baked after " << length << " ticks of a rotation after " << ticksSoFar;
        ticksSoFar += length;
    }
}

TEST(Rotation, TicksOnAndBackAreCountedInOneTurn)
{
    const struct {
        std::int32_t tick;
        std::int64_t steps;
        std::int32_t expected;
    } cases[] = {
        {3, -2, 1},        {2, -2, 255},      {1, -1, 255},      {kStillTick, -1, 253}, {kStillTick, 1, 255},
        {255, 1, 1},       {0, -1, 254},      {0, 1, 1},         {1, -255, 1},          {1, 255, 1},
        {65279, 1, 255},   {65279, -1, 253},  {100, -1000, 120}, {100, 1000, 80},
        {2147483647, -1, 126}, // 2^31 - 1 = 127 (mod 255)
        {1, -9223372036854775807LL, 129}, // 2^63 - 1 = 127 (mod 255)
    };
    for (const auto& c : cases)
        EXPECT_EQ(TickAfterSteps(c.tick, c.steps), c.expected) << c.tick << " and " << c.steps << " steps";
}

// A rotation run back moves each pixel one palette entry back, from entry 1
// to 255, and on one forward: the tick TickAfterSteps names shows exactly
// what that gives, and the still picture is tick 254.
TEST(Rotation, ATickOnOrBackShowsTheColoursOneEntryOnOrBack)
{
    // The palette is zero-initialised, so blue is 0 for every entry and green is the entry times
    // 5, wrapping at 256.
    Palette palette{}; // red is the entry number
    for (int entry = 0; entry < 256; ++entry) {
        palette[3 * std::size_t(entry)] = std::uint8_t(entry);
        palette[3 * std::size_t(entry) + 1] = std::uint8_t(entry * 5);
    }
    const HeightMap map = testing_support::GeneratedMap(61, 43, 7, 42);
    const auto render = [&](std::int32_t tick) {
        Image image = CreateImage(map.Width, map.Height);
        RenderCycled(map, palette, tick, image);
        return image;
    };
    const auto moved = [](Image image, int steps) {
        for (std::size_t i = 0; i < image.Bytes.size(); i += 4) {
            // steps % 255 lies between -254 and 254 in C++, so adding 255 keeps the sum
            // non-negative; entry 1 moved by -1 becomes 255.
            const int entry = (image.Bytes[i + 2] - 1 + steps % 255 + 255) % 255 + 1;
            image.Bytes[i + 2] = std::uint8_t(entry);
            // Green is rewritten to match the new entry, and blue stays 0 as the palette gives it.
            image.Bytes[i + 1] = std::uint8_t(entry * 5);
        }
        return image;
    };

    Image still = CreateImage(map.Width, map.Height);
    RenderStatic(map, palette, still);
    // The still picture must equal the rotation at kStillTick.
    EXPECT_EQ(still.Bytes, render(kStillTick).Bytes);

    for (std::int32_t tick : {1, 2, 3, 100, kStillTick, 255, 256, 65279})
        for (int steps : {-1, -2, -254, -255, -1000, 1, 2, 300}) {
            const Image expected = moved(render(tick), steps);
            // Rendering at the tick TickAfterSteps returns must give exactly the picture of the
            // first tick with every entry moved.
            ASSERT_EQ(render(TickAfterSteps(tick, steps)).Bytes, expected.Bytes) << tick << " and " << steps << " steps";
        }
}

TEST(RenderCycled, ColoursEachPixelWithItsShiftedEntry)
{
    Palette palette;
    // The value i * 7 / 3 wraps in the byte, giving each channel of each entry an arbitrary
    // colour.
    for (int i = 0; i < 768; ++i)
        palette[std::size_t(i)] = std::uint8_t(i * 7 / 3);
    HeightMap map(5, 3);
    for (std::size_t i = 0; i < map.Cells.size(); ++i)
        map.Cells[i] = std::uint8_t(i * 61 % 256);
    // Cells 4 and 5 are set to 0 and 255, so the edge values are covered at counter 200.
    map.Cells[4] = 0;
    map.Cells[5] = 255;
    Image image = CreateImage(5, 3);
    RenderCycled(map, palette, 200, image);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const auto entry = std::size_t(UnboundedShown(map.at(x, y), 200));
            const std::uint8_t* pixel = image.row(y) + 4 * x;
            EXPECT_EQ(pixel[0], palette[3 * entry + 2]);
            EXPECT_EQ(pixel[1], palette[3 * entry + 1]);
            EXPECT_EQ(pixel[2], palette[3 * entry]);
            EXPECT_EQ(pixel[3], 255);
        }
    }
}

} // namespace
} // namespace fluxel
