#include "saver_options.h"

#include <gtest/gtest.h>

namespace fluxel {
namespace {

TEST(SaverOptions, DefaultsAreFluxelRendersAndAWindowOfItsOwn)
{
    const SaverOptions options = ParseSaverOptions({}, nullptr);
    EXPECT_EQ(options.Requested, SaverOptions::Action::Run);
    EXPECT_EQ(options.Where, SaverOptions::Target::OwnWindow);
    EXPECT_FALSE(options.Seed);
    EXPECT_EQ(options.Factor, kDefaultFactor);
    EXPECT_EQ(options.PaletteName, kDefaultPalette);
    EXPECT_FALSE(options.RandomPalette);
    EXPECT_EQ(options.IntervalSeconds, 60);
}

TEST(SaverOptions, ReadsValuesWithOneDashOrTwo)
{
    const SaverOptions options =
        ParseSaverOptions({"-seed", "4294967295", "--factor=-7", "-palette", "TOPO", "--interval", "5"}, nullptr);
    EXPECT_EQ(options.Seed, 4294967295u);
    EXPECT_EQ(options.Factor, 7);
    EXPECT_EQ(options.PaletteName, "topo");
    EXPECT_EQ(options.IntervalSeconds, 5);
    EXPECT_TRUE(ParseSaverOptions({"--palette", "random"}, nullptr).RandomPalette);
}

TEST(SaverOptions, WindowIdComesFirstThenXScreenSaversWindowThenRoot)
{
    struct Case {
        std::vector<std::string> Arguments;
        const char* Environment;
        SaverOptions::Target Where;
        std::uint32_t WindowId;
    };
    const Case cases[] = {
        {{"-root"}, nullptr, SaverOptions::Target::Root, 0},
        {{"--root"}, nullptr, SaverOptions::Target::Root, 0},
        {{"-root"}, "0x2a00007", SaverOptions::Target::Window, 0x2a00007},
        {{}, "44040199", SaverOptions::Target::Window, 44040199},
        {{"-window-id", "0x1C00003", "-root"}, "0x2a00007", SaverOptions::Target::Window, 0x1c00003},
        {{"--window-id=77"}, nullptr, SaverOptions::Target::Window, 77},
    };
    for (const Case& test : cases) {
        const SaverOptions options = ParseSaverOptions(test.Arguments, test.Environment);
        EXPECT_EQ(options.Where, test.Where) << test.Arguments.size() << " arguments, " << test.Environment;
        EXPECT_EQ(options.WindowId, test.WindowId);
    }
}

TEST(SaverOptions, RefusesWhatItCannotTake)
{
    const std::vector<std::string> wrong[] = {
        {"--window-id", "0"},     {"--window-id", "0x"},      {"--window-id", "12ab"},  {"--window-id", "-5"},
        {"--window-id", "0x1ffffffff"}, {"--window-id"},      {"--interval", "0"},      {"--interval", "86401"},
        {"--interval", "1.5"},    {"--seed", "-1"},           {"--factor", "2147483648"}, {"--palette", "nosuch"},
        {"--root=1"},             {"--ticks", "3"},           {"picture.png"},          {"-"},
        {"--"},
    };
    for (const auto& arguments : wrong)
        EXPECT_THROW(ParseSaverOptions(arguments, nullptr), UsageError) << arguments[0];
    EXPECT_THROW(ParseSaverOptions({}, "not a window"), UsageError);
}

TEST(SaverOptions, NamesTheNearestPaletteToAMistypedOne)
{
    try {
        ParseSaverOptions({"-palette", "firestorm"}, nullptr);
        ADD_FAILURE() << "firestorm was taken";
    } catch (const UsageError& error) {
        EXPECT_STREQ(error.what(), "unknown palette 'firestorm': did you mean 'firestrm'? (see --list-palettes)");
    }
}

} // namespace
} // namespace fluxel
