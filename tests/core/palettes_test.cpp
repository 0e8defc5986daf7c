/*
 * Checks the stored palettes against a table of expected values. Each row gives a name, the
 * colours at five anchor entries and a rule for the range of its byte values. A parameterised
 * suite runs two checks for every row, each instance named after its palette. Loading goes through
 * LoadStoredPalette into a zeroed palette, and entries are read as bytes 3i..3i+2. Further tests
 * pin single palettes: grey's straight ramp, firestrm's fixed and smoothly cycling entries, and
 * palettes that share data. Others cover how the lookup treats letter case and unknown names.
 */
#include "palettes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdlib>
#include <ostream>
#include <set>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace {

// Holds one entry's three channels as ints; the defaulted equality lets EXPECT_EQ compare entries,
// and the stream operator prints them as (r,g,b) in failure messages.
struct Rgb {
    int r, g, b;
    bool operator==(const Rgb&) const = default;
    friend std::ostream& operator<<(std::ostream& out, const Rgb& c)
    {
        return out << '(' << c.r << ',' << c.g << ',' << c.b << ')';
    }
};

// Picks which range check a row gets; exactly one applies to each palette.
enum class Values {
    Steps4,   // multiples of 4 only, so at most 252
    Reach255, // full range, 255 somewhere
    Dark,     // 0..63 only
};

struct PaletteRow {
    const char* name;
    std::array<Rgb, 5> anchors; // entries 0, 64, 128, 192, 255
    Values values;
};

// Names the parameter in test output instead of dumping its bytes.
void PrintTo(const PaletteRow& row, std::ostream* out)
{
    *out << row.name;
}

// Must follow the order of PaletteRow::anchors, which are compared index by index.
constexpr std::array<int, 5> kAnchorEntries{0, 64, 128, 192, 255};

// In list order: the sorted names, index 9 being the default.
const PaletteRow kPalettes[] = {
    {"altern", {{{252, 252, 252}, {188, 188, 188}, {124, 124, 124}, {60, 60, 60}, {0, 0, 0}}}, Values::Steps4},
    {"apollo", {{{0, 0, 0}, {134, 108, 100}, {152, 162, 157}, {242, 220, 183}, {255, 255, 255}}}, Values::Reach255},
    {"argon", {{{0, 0, 0}, {0, 0, 0}, {0, 128, 0}, {252, 252, 0}, {0, 0, 0}}}, Values::Steps4},
    {"beteigeu", {{{255, 255, 255}, {239, 33, 0}, {255, 247, 107}, {206, 231, 255}, {0, 0, 0}}}, Values::Reach255},
    {"beyer", {{{0, 0, 0}, {24, 62, 28}, {57, 14, 12}, {54, 54, 63}, {30, 40, 20}}}, Values::Dark},
    {"blues", {{{0, 0, 0}, {0, 200, 252}, {84, 252, 252}, {0, 0, 252}, {0, 0, 0}}}, Values::Steps4},
    {"chroma", {{{0, 0, 0}, {84, 84, 28}, {92, 192, 148}, {84, 168, 96}, {160, 176, 156}}}, Values::Steps4},
    {"defaultw", {{{0, 0, 0}, {252, 60, 92}, {60, 156, 124}, {92, 220, 156}, {252, 252, 252}}}, Values::Steps4},
    {"feuer", {{{0, 0, 0}, {255, 128, 0}, {255, 255, 254}, {255, 255, 254}, {254, 255, 254}}}, Values::Reach255},
    {"firestrm", {{{143, 11, 231}, {254, 76, 52}, {113, 245, 25}, {1, 177, 204}, {141, 11, 230}}}, Values::Reach255},
    {"gamma1", {{{0, 0, 0}, {128, 124, 132}, {184, 176, 176}, {216, 220, 220}, {252, 252, 252}}}, Values::Steps4},
    {"glasses1", {{{0, 0, 0}, {128, 0, 0}, {0, 0, 0}, {0, 0, 128}, {0, 0, 252}}}, Values::Steps4},
    {"grey", {{{255, 255, 255}, {191, 191, 191}, {127, 127, 127}, {63, 63, 63}, {0, 0, 0}}}, Values::Reach255},
    {"headache", {{{0, 0, 0}, {0, 192, 60}, {0, 128, 124}, {0, 64, 188}, {0, 128, 128}}}, Values::Steps4},
    {"injector", {{{0, 0, 0}, {252, 252, 0}, {252, 188, 128}, {252, 0, 0}, {60, 60, 60}}}, Values::Steps4},
    {"neon", {{{0, 0, 0}, {0, 0, 0}, {0, 128, 0}, {252, 252, 0}, {0, 0, 0}}}, Values::Steps4},
    {"paintjet", {{{24, 20, 12}, {24, 20, 12}, {24, 20, 12}, {24, 20, 12}, {40, 116, 196}}}, Values::Steps4},
    {"rgb", {{{0, 0, 0}, {0, 80, 0}, {0, 0, 80}, {0, 252, 0}, {16, 0, 236}}}, Values::Steps4},
    {"room", {{{0, 0, 0}, {128, 120, 120}, {112, 16, 24}, {224, 232, 232}, {104, 96, 96}}}, Values::Steps4},
    {"royal", {{{0, 0, 0}, {124, 4, 160}, {252, 252, 248}, {248, 244, 0}, {60, 0, 80}}}, Values::Steps4},
    {"saturn", {{{98, 65, 41}, {65, 74, 57}, {255, 156, 82}, {255, 164, 98}, {246, 246, 238}}}, Values::Reach255},
    {"storm", {{{0, 0, 0}, {228, 100, 40}, {212, 96, 108}, {144, 124, 64}, {52, 148, 172}}}, Values::Steps4},
    {"sweet", {{{8, 0, 0}, {252, 252, 252}, {252, 252, 252}, {252, 252, 252}, {4, 0, 0}}}, Values::Steps4},
    {"topo", {{{0, 0, 0}, {56, 132, 12}, {124, 204, 88}, {232, 216, 84}, {252, 252, 252}}}, Values::Steps4},
    {"tropic", {{{0, 0, 0}, {124, 144, 200}, {76, 244, 192}, {84, 144, 124}, {180, 68, 80}}}, Values::Steps4},
    {"twist", {{{0, 0, 0}, {36, 16, 204}, {8, 204, 192}, {96, 44, 44}, {164, 172, 92}}}, Values::Steps4},
    {"tworain", {{{48, 48, 48}, {252, 56, 0}, {24, 204, 92}, {252, 64, 0}, {24, 204, 92}}}, Values::Steps4},
    {"vertigo", {{{0, 0, 0}, {188, 0, 188}, {96, 96, 96}, {0, 204, 204}, {188, 188, 0}}}, Values::Steps4},
    {"vertigo2", {{{192, 192, 0}, {188, 0, 188}, {96, 96, 96}, {0, 204, 204}, {188, 188, 0}}}, Values::Steps4},
    {"volcano", {{{0, 0, 0}, {252, 252, 0}, {252, 188, 128}, {252, 0, 0}, {60, 60, 60}}}, Values::Steps4},
    {"wine", {{{0, 0, 0}, {208, 124, 56}, {60, 64, 80}, {148, 48, 24}, {244, 28, 236}}}, Values::Steps4},
    {"wood", {{{0, 0, 0}, {184, 60, 24}, {168, 40, 20}, {152, 84, 116}, {216, 196, 120}}}, Values::Steps4},
    {"world", {{{0, 0, 0}, {220, 40, 76}, {72, 64, 108}, {80, 200, 192}, {72, 172, 120}}}, Values::Steps4},
    {"ygb", {{{0, 0, 0}, {136, 148, 100}, {0, 100, 76}, {0, 36, 124}, {116, 140, 164}}}, Values::Steps4},
    {"yools", {{{0, 0, 0}, {76, 60, 76}, {168, 132, 120}, {232, 152, 136}, {252, 252, 252}}}, Values::Steps4},
    {"zebbow", {{{48, 48, 48}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}}, Values::Steps4},
    {"zebra", {{{8, 8, 8}, {56, 8, 44}, {76, 28, 64}, {140, 140, 132}, {0, 0, 0}}}, Values::Steps4},
    {"zodiacal", {{{32, 32, 64}, {96, 32, 64}, {160, 32, 64}, {224, 32, 64}, {255, 255, 255}}}, Values::Reach255},
    {"zoot", {{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {128, 0, 0}, {96, 0, 156}}}, Values::Steps4},
};

// Returns a fresh copy for each call; a name the loader rejects ends the calling test with the
// loader's exception.
fluxel::Palette Load(std::string_view name)
{
    fluxel::Palette palette{};
    fluxel::LoadStoredPalette(palette, name);
    return palette;
}

// Entry i occupies bytes 3i, 3i+1 and 3i+2; for example, entry 64 is bytes 192..194.
Rgb Entry(const fluxel::Palette& palette, int i)
{
    return {palette[3 * i], palette[3 * i + 1], palette[3 * i + 2]};
}

// Largest single-channel difference rather than a distance: (0,0,0) to (3,5,1) counts as 5.
int Step(Rgb a, Rgb b)
{
    return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

// The table is already in the order PaletteNames must return, so its names double as the expected
// list; position 9 is checked on its own.
TEST(Palettes, NamesAreSortedAndIndexNineIsFirestrm)
{
    std::vector<std::string> expected;
    for (const PaletteRow& row : kPalettes)
        expected.emplace_back(row.name);
    EXPECT_EQ(fluxel::PaletteNames(), expected);
    EXPECT_EQ(fluxel::PaletteNames().at(9), "firestrm");
}

class StoredPalette : public ::testing::TestWithParam<PaletteRow> {};

// 768 bytes is 256 entries of three channels; the size is checked on the raw stored data before
// loading, then each anchor entry is compared.
TEST_P(StoredPalette, Has768BytesAndItsTableEntries)
{
    const PaletteRow& row = GetParam();
    ASSERT_EQ(fluxel::FindStoredPalette(fluxel::PaletteKey(row.name)).size(), 768u);
    const fluxel::Palette palette = Load(row.name);
    for (std::size_t k = 0; k < kAnchorEntries.size(); ++k)
        EXPECT_EQ(Entry(palette, kAnchorEntries[k]), row.anchors[k]) << "entry " << kAnchorEntries[k];
}

TEST_P(StoredPalette, KeepsToItsRangeOfValues)
{
    const PaletteRow& row = GetParam();
    const fluxel::Palette palette = Load(row.name);
    // Highest byte over all channels of all 256 entries, which the Reach255 and Dark cases use.
    const int highest = *std::max_element(palette.begin(), palette.end());
    switch (row.values) {
    case Values::Steps4:
        // Every byte must be a multiple of 4, not only the anchors; Steps4 rows are not required
        // to reach any particular highest value.
        EXPECT_TRUE(std::all_of(palette.begin(), palette.end(), [](int v) { return v % 4 == 0; }));
        break;
    case Values::Reach255:
        // At least one byte must be exactly 255, the top of the full range.
        EXPECT_EQ(highest, 255);
        break;
    case Values::Dark:
        EXPECT_LE(highest, 63);
        break;
    }
}

// The generator labels each instance with its palette, as in
// Table/StoredPalette.KeepsToItsRangeOfValues/firestrm.
INSTANTIATE_TEST_SUITE_P(Table, StoredPalette, ::testing::ValuesIn(kPalettes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Palettes, GreyFallsOneStepPerEntryFromWhite)
{
    const fluxel::Palette grey = Load("grey");
    // Entry i is 255 − i on every channel: white at 0, 191 at 64 and black at 255.
    for (int i = 0; i < 256; ++i)
        EXPECT_EQ(Entry(grey, i), (Rgb{255 - i, 255 - i, 255 - i})) << "entry " << i;
}

TEST(Palettes, FirestrmHasItsFixedEntries)
{
    // Entries at both ends of the cycle and at every 64 from 32 are pinned, covering its start,
    // its wrap and its middle.
    const std::pair<int, Rgb> fixed[] = {
        {1, {144, 10, 229}},  {2, {147, 9, 227}},   {3, {150, 8, 225}},
        {32, {227, 9, 147}},  {96, {207, 174, 1}},  {160, {27, 246, 109}},
        {224, {49, 79, 254}}, {253, {135, 14, 234}}, {254, {138, 12, 232}},
    };
    const fluxel::Palette firestrm = Load("firestrm");
    for (const auto& [i, colour] : fixed)
        EXPECT_EQ(Entry(firestrm, i), colour) << "entry " << i;
}

TEST(Palettes, FirestrmCyclesSmoothlyThroughEntriesOneTo255)
{
    // Rotation shows entries 1..255 in a cycle, so 255 is followed by 1.
    const int kMaxStep = 5;
    const fluxel::Palette firestrm = Load("firestrm");
    for (int i = 1; i <= 255; ++i) {
        // Entry 255 is compared with entry 1 rather than with 0, so the wrap of the cycle is
        // checked too; entry 0 is never compared.
        const int next = i == 255 ? 1 : i + 1;
        EXPECT_LE(Step(Entry(firestrm, i), Entry(firestrm, next)), kMaxStep) << "entry " << i;
    }
}

TEST(Palettes, TwinsHoldTheSameData)
{
    // Each pair must load exactly the same bytes under its two names.
    const std::pair<const char*, const char*> twins[] = {{"argon", "neon"}, {"injector", "volcano"}};
    for (const auto& [a, b] : twins)
        EXPECT_EQ(Load(a), Load(b)) << a << " and " << b;
}

TEST(Palettes, Vertigo2DiffersFromVertigoOnlyInEntryZero)
{
    const fluxel::Palette vertigo = Load("vertigo"), vertigo2 = Load("vertigo2");
    // Bytes from 3 onward, that is entries 1..255, must match; only the first three bytes differ.
    EXPECT_TRUE(std::equal(vertigo.begin() + 3, vertigo.end(), vertigo2.begin() + 3));
    EXPECT_NE(Entry(vertigo, 0), Entry(vertigo2, 0));
}

TEST(Palettes, ZodiacalNeverGoesBelow32)
{
    const fluxel::Palette zodiacal = Load("zodiacal");
    // The smallest byte on any channel must be at least 32, as in its anchor colour (32,32,64) at
    // entry 0.
    EXPECT_GE(*std::min_element(zodiacal.begin(), zodiacal.end()), 32);
}

TEST(Palettes, PaintjetHasEightDistinctColours)
{
    const fluxel::Palette paintjet = Load("paintjet");
    // Distinct colours are counted as (r,g,b) triples over all 256 entries; there must be exactly
    // eight, however they are spread.
    std::set<std::tuple<int, int, int>> colours;
    for (int i = 0; i < 256; ++i) {
        const Rgb c = Entry(paintjet, i);
        colours.emplace(c.r, c.g, c.b);
    }
    EXPECT_EQ(colours.size(), 8u);
}

TEST(Palettes, AnyLetterCaseLoadsTheStoredPalette)
{
    // The raw data is fetched by the upper-case name, and every spelling must load the same bytes.
    const auto stored = fluxel::FindStoredPalette("FIRESTRM");
    ASSERT_EQ(stored.size(), 768u);
    for (const char* name : {"firestrm", "FIRESTRM", "FireStrm"}) {
        const fluxel::Palette palette = Load(name);
        EXPECT_TRUE(std::equal(palette.begin(), palette.end(), stored.begin())) << name;
    }
}

TEST(Palettes, UnknownNameThrowsAndLeavesAllOnes)
{
    // The palette is filled with firestrm first, so the all-ones check can pass only if the
    // failing load overwrote it.
    fluxel::Palette palette = Load("firestrm");
    try {
        fluxel::LoadStoredPalette(palette, "nosuch");
        FAIL() << "no exception";
    } catch (const fluxel::PaletteNotFound& e) {
        // The message shows the name in upper case, not as it was given.
        EXPECT_STREQ(e.what(), "Resource NOSUCH not found");
    }
    EXPECT_TRUE(std::all_of(palette.begin(), palette.end(), [](int v) { return v == 1; }));
}

} // namespace
