/*
 * Tests palettes built from a name rather than read from storage: "random:N" palettes, "gradient:"
 * palettes built from colour stops, stops found to approximate a stored palette, and mirroring of
 * entries. Entry i is read as bytes 3i..3i+2, and colour differences are Euclidean over the three
 * channels. Random palettes are pinned byte for byte by a 64-bit FNV-1a digest. The other tests
 * check smoothness, the refusal of malformed names, and round trips such as stops to name and
 * mirror to unmirror.
 */
#include "made_palettes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace fluxel {
namespace {

// Folds every byte, in order, into a hash with the standard 64-bit FNV-1a offset basis and prime,
// so one number pins the whole palette and any changed or moved byte changes it.
std::uint64_t Digest(const Palette& palette) // FNV-1a
{
    std::uint64_t hash = 14695981039346656037u;
    for (const std::uint8_t byte : palette)
        hash = (hash ^ byte) * 1099511628211u;
    return hash;
}

std::array<int, 3> Entry(const Palette& palette, int i)
{
    return {palette[std::size_t(3 * i)], palette[std::size_t(3 * i + 1)], palette[std::size_t(3 * i + 2)]};
}

// Euclidean RGB distance between two entries of one palette; for example, (0,0,0) to (3,4,0) gives
// 5.
double Step(const Palette& palette, int from, int to)
{
    double sum = 0;
    for (int c = 0; c < 3; ++c)
        sum += std::pow(palette[std::size_t(3 * from + c)] - palette[std::size_t(3 * to + c)], 2);
    return std::sqrt(sum);
}

// The same distance, taken between entry i of two different palettes.
double Distance(const Palette& a, const Palette& b, int i)
{
    double sum = 0;
    for (int c = 0; c < 3; ++c)
        sum += std::pow(a[std::size_t(3 * i + c)] - b[std::size_t(3 * i + c)], 2);
    return std::sqrt(sum);
}

TEST(RandomPalette, TheSameNumberMakesTheSameBytesEverywhere)
{
    // Made once and kept: a saved picture's --palette random:N must come
    // back in its colours in every later version and on every processor.
    struct Case {
        std::uint32_t Number;
        std::uint64_t Digest;
        std::array<int, 3> Entry1;
    };
    // 4294967295 is the largest 32-bit number, the top of the accepted range.
    for (const Case& c : {Case{0, 14057563197109790627u, {255, 177, 255}}, Case{1, 7822411737023016806u, {255, 184, 123}},
                         Case{4294967295u, 319283508335770903u, {227, 195, 144}}}) {
        const Palette palette = RandomPalette(c.Number);
        SCOPED_TRACE(c.Number);
        EXPECT_EQ(Digest(palette), c.Digest);
        EXPECT_EQ(Entry(palette, 1), c.Entry1);
        EXPECT_EQ(MakePalette(RandomPaletteName(c.Number)), palette);
    }
}

TEST(RandomPalette, FlowsWithoutASeamOverAWideRangeOfLightAndHue)
{
    double largestStep = 0;
    for (std::uint32_t n = 0; n < 4000; ++n) {
        // An odd multiplier wraps modulo 2^32, so it maps the 4000 counters onto 4000 distinct
        // numbers spread across the whole 32-bit range.
        const std::uint32_t number = n * 2654435761u;
        const Palette palette = RandomPalette(number);
        double darkest = 255, lightest = 0;
        for (int i = 1; i < 256; ++i) {
            // Entry 255 is compared with entry 1, not with 0, so entries 1..255 are checked as a
            // closed cycle; the largest step over every number is asserted once, after the loop.
            largestStep = std::max(largestStep, Step(palette, i, i == 255 ? 1 : i + 1));
            // Rec. 709 luminance; the lightest and darkest of entries 1..255 must lie at least 80
            // apart.
            const double light = 0.2126 * palette[std::size_t(3 * i)] + 0.7152 * palette[std::size_t(3 * i + 1)] +
                                 0.0722 * palette[std::size_t(3 * i + 2)];
            darkest = std::min(darkest, light);
            lightest = std::max(lightest, light);
        }
        ASSERT_GE(lightest - darkest, 80) << "random:" << number;
        ASSERT_EQ(Entry(palette, 0), Entry(palette, 1)) << "random:" << number;
    }
    EXPECT_LE(largestStep, 16);
    EXPECT_NE(RandomPalette(1), RandomPalette(2));
}

TEST(MadePalette, NamesThatStartLikeOneButAreNotAreRefused)
{
    // Each name breaks one rule: a missing, negative, too large or trailing-text number; a single
    // stop; ends not at 0 and 255; a trailing comma; repeated, falling or out-of-range positions;
    // or a malformed colour or stop.
    for (const char* name : {"random:", "random:-1", "random:4294967296", "random:12x", "random: 1", "gradient:",
                             "gradient:0=#000000", "gradient:0=#000000,128=#FFFFFF",
                             "gradient:1=#000000,255=#FFFFFF", "gradient:0=#000000,255=#FFFFFF,",
                             "gradient:0=#000000,0=#FFFFFF,255=#FFFFFF", "gradient:0=#000000,200=#111111,100=#222222,255=#FFFFFF",
                             "gradient:0=#000000,256=#FFFFFF", "gradient:0=#00000,255=#FFFFFF", "gradient:0=000000,255=#FFFFFF",
                             "gradient:0=#00000G,255=#FFFFFF", "gradient:0#000000,255=#FFFFFF", "gradient:a=#000000,255=#FFFFFF"}) {
        SCOPED_TRACE(name);
        // The prefix alone makes a name count as made, so each of these reaches the parser and its
        // error, while "random" without its colon does not.
        ASSERT_TRUE(NamesMadePalette(name));
        try {
            MakePalette(name);
            ADD_FAILURE() << "accepted";
        } catch (const MadePaletteError& error) {
            EXPECT_EQ(std::string(error.what()).find("palette '" + std::string(name) + "': "), 0u) << error.what();
        }
    }
    EXPECT_FALSE(NamesMadePalette("firestrm"));
    EXPECT_FALSE(NamesMadePalette("random"));
}

TEST(GradientPalette, RunsStraightBetweenStopsRoundingHalvesUp)
{
    struct Case {
        const char* Name;
        int Index;
        std::array<int, 3> Entry;
    };
    for (const Case& c : {
             // At entry 101, one of 155 steps from #00FF00 at 100 towards #0000FF at 255, blue is
             // 255/155 ≈ 1.65, which gives 2, and green is ≈ 253.35, which gives 253.
             Case{"gradient:0=#000000,255=#FFFFFF", 0, {0, 0, 0}},
             Case{"gradient:0=#000000,255=#FFFFFF", 77, {77, 77, 77}},
             Case{"gradient:0=#000000,255=#FFFFFF", 255, {255, 255, 255}},
             Case{"gradient:0=#000000,2=#010203,255=#010203", 1, {1, 1, 2}}, // 0.5, 1, 1.5 rounded up
             Case{"gradient:0=#FF0000,100=#00ff00,255=#0000FF", 100, {0, 255, 0}},
             Case{"gradient:0=#FF0000,100=#00ff00,255=#0000FF", 50, {128, 128, 0}}, // 127.5 up
             Case{"gradient:0=#FF0000,100=#00ff00,255=#0000FF", 101, {0, 253, 2}},
             Case{"gradient:0=#102030,1=#405060,255=#405060", 1, {0x40, 0x50, 0x60}},
         }) {
        SCOPED_TRACE(std::string(c.Name) + " entry " + std::to_string(c.Index));
        EXPECT_EQ(Entry(MakePalette(c.Name), c.Index), c.Entry);
    }
    const char* name = "gradient:0=#0A0B0C,17=#FFFFFF,255=#00FF80";
    EXPECT_EQ(GradientName(ParseGradientStops(std::string_view(name).substr(kGradientPrefix.size()))), name);
}

TEST(GradientPalette, AHandfulOfStopsComesNearAPalette)
{
    for (const std::string& name : PaletteNames()) {
        Palette palette;
        LoadStoredPalette(palette, name);
        const auto stops = ApproximatingStops(palette);
        SCOPED_TRACE(name);
        ASSERT_GE(stops.size(), 2u);
        EXPECT_LE(stops.size(), kMostApproximatingStops);
        EXPECT_EQ(stops.front().Position, 0);
        EXPECT_EQ(stops.back().Position, 255);
        // The comparator is true for equal positions, so is_sorted fails on any repeat: positions
        // must strictly rise.
        EXPECT_TRUE(std::is_sorted(stops.begin(), stops.end(),
                                   [](const auto& a, const auto& b) { return a.Position <= b.Position; }));
        const Palette gradient = GradientPalette(stops);
        for (const GradientStop& stop : stops)
            EXPECT_EQ(Entry(gradient, stop.Position), Entry(palette, stop.Position));
        // Only a search that stopped below the stop limit must come within tolerance at every
        // entry; at the limit, only the stops themselves must match.
        if (stops.size() < kMostApproximatingStops) {
            for (int i = 0; i < 256; ++i)
                ASSERT_LE(Distance(gradient, palette, i), kApproximationTolerance) << i;
        }
    }
    // A gradient is found again by its own stops.
    const auto stops = ParseGradientStops("0=#000000,64=#FF0000,255=#0000FF");
    EXPECT_EQ(ApproximatingStops(GradientPalette(stops)), stops);
}

TEST(MirroredPalette, RunsThereAndBackOverTheRotatedEntries)
{
    Palette palette{};
    for (int i = 0; i < 256; ++i)
        palette[std::size_t(3 * i)] = std::uint8_t(i);
    const Palette mirrored = Mirrored(palette);
    // Entry 0 stays; entries 1..128 take the odd entries 1, 3, ..., 255 going up, and entries
    // 129..255 take the even ones 254, ..., 2 coming down; for example, entry 254 takes 254 −
    // 2·125 = 4.
    for (const auto& [entry, from] : {std::pair{0, 0}, {1, 1}, {2, 3}, {127, 253}, {128, 255}, {129, 254}, {254, 4}, {255, 2}})
        EXPECT_EQ(mirrored[std::size_t(3 * entry)], from) << "entry " << entry;
    for (int i = 1; i < 255; ++i)
        EXPECT_LE(std::abs(mirrored[std::size_t(3 * i)] - mirrored[std::size_t(3 * (i + 1))]), 2) << i;
    // Entry 255 holds 2 and entry 1 holds 1, so the cycle also closes in one small step.
    EXPECT_EQ(std::abs(mirrored[3 * 255] - mirrored[3]), 1);
    EXPECT_EQ(Unmirrored(mirrored), palette);
}

} // namespace
} // namespace fluxel
