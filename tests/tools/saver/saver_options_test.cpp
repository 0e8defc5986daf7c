/*
 * Checks ParseSaverOptions, which reads an argument list plus an optional environment string
 * (nullptr when there is none) into SaverOptions, or throws UsageError. The tests cover the
 * defaults, one-dash and two-dash spellings with values given separately or after "=", and the
 * order of precedence among --window-id, the environment's window and --root. They also cover the
 * inputs that must be refused and the suggestion of the nearest palette to a mistyped name.
 */
#include "saver_options.h"

#include <gtest/gtest.h>

namespace fluxel {
namespace {

TEST(SaverOptions, DefaultsAreFluxelRendersAndAWindowOfItsOwn)
{
    // No arguments and no environment window, so every field keeps its default.
    const SaverOptions options = ParseSaverOptions({}, nullptr);
    EXPECT_EQ(options.Requested, SaverOptions::Action::Run);
    EXPECT_EQ(options.Where, SaverOptions::Target::OwnWindow);
    // Seed is empty unless given.
    EXPECT_FALSE(options.Seed);
    EXPECT_EQ(options.Factor, kDefaultFactor);
    EXPECT_EQ(options.PaletteName, kDefaultPalette);
    EXPECT_EQ(options.Palettes, SaverOptions::PaletteChoice::Named);
    EXPECT_FALSE(options.PaletteMirrored);
    EXPECT_EQ(options.IntervalSeconds, kDefaultIntervalSeconds);
    EXPECT_EQ(options.Speed, kDefaultRotationSpeed);
    EXPECT_FALSE(options.ShowFrameRate);
}

TEST(SaverOptions, ReadsValuesWithOneDashOrTwo)
{
    // "-seed 4294967295" is the largest 32-bit value. "--factor=-7" uses the "=" form with a
    // negative number, "TOPO" is in capitals, and "-fps" is a flag that takes no value.
    const SaverOptions options =
        ParseSaverOptions({"-seed", "4294967295", "--factor=-7", "-palette", "TOPO", "--interval", "5", "-speed", "-200",
                           "-fps"},
                          nullptr);
    EXPECT_EQ(options.Seed, 4294967295u);
    // A negative factor is taken as its magnitude, so -7 reads as 7.
    EXPECT_EQ(options.Factor, 7);
    // The palette name is stored in lower case.
    EXPECT_EQ(options.PaletteName, "topo");
    EXPECT_EQ(options.IntervalSeconds, 5);
    EXPECT_EQ(options.Speed, -200);
    EXPECT_TRUE(options.ShowFrameRate);
    EXPECT_EQ(ParseSaverOptions({"--speed=1"}, nullptr).Speed, 1);
    // "random" and "random:each" choose their modes and are not looked up as palette names.
    EXPECT_EQ(ParseSaverOptions({"--palette", "random"}, nullptr).Palettes, SaverOptions::PaletteChoice::RandomBuiltIn);
    EXPECT_EQ(ParseSaverOptions({"--palette", "random:each"}, nullptr).Palettes,
              SaverOptions::PaletteChoice::RandomMade);
    // "random:5" stays a Named choice with its text kept as given, and -mirror sets
    // PaletteMirrored.
    const SaverOptions made = ParseSaverOptions({"-palette", "random:5", "-mirror"}, nullptr);
    EXPECT_EQ(made.Palettes, SaverOptions::PaletteChoice::Named);
    EXPECT_EQ(made.PaletteName, "random:5");
    EXPECT_TRUE(made.PaletteMirrored);
}

TEST(SaverOptions, WindowIdComesFirstThenXScreenSaversWindowThenRoot)
{
    struct Case {
        std::vector<std::string> Arguments;
        const char* Environment;
        SaverOptions::Target Where;
        std::uint32_t WindowId;
    };
    // The second field is the environment string, read as hex with a 0x prefix or as decimal
    // otherwise. --window-id wins over it, and it wins over --root. --background and --overlay
    // keep their own target even when an environment window is present, and repeating the same
    // target is accepted.
    const Case cases[] = {
        {{"-root"}, nullptr, SaverOptions::Target::Root, 0},
        {{"--root"}, nullptr, SaverOptions::Target::Root, 0},
        {{"-root"}, "0x2a00007", SaverOptions::Target::Window, 0x2a00007},
        {{}, "44040199", SaverOptions::Target::Window, 44040199},
        {{"-window-id", "0x1C00003", "-root"}, "0x2a00007", SaverOptions::Target::Window, 0x1c00003},
        {{"--window-id=77"}, nullptr, SaverOptions::Target::Window, 77},
        // XScreenSaver's window is an X11 one: the Wayland layers leave it alone.
        {{"-background"}, "0x2a00007", SaverOptions::Target::Background, 0},
        {{"--overlay", "--overlay"}, nullptr, SaverOptions::Target::Overlay, 0},
    };
    for (const Case& test : cases) {
        const SaverOptions options = ParseSaverOptions(test.Arguments, test.Environment);
        EXPECT_EQ(options.Where, test.Where) << test.Arguments.size() << " arguments, " << test.Environment;
        EXPECT_EQ(options.WindowId, test.WindowId);
    }
}

TEST(SaverOptions, RefusesWhatItCannotTake)
{
    // Refused: a window id that is zero, a bare prefix, trailing letters, negative, wider than 32
    // bits or missing. Also refused: an interval of 0, above 86400 or fractional, a negative seed,
    // a factor beyond the 32-bit signed range, an unknown palette, a value given to a flag, an
    // unknown option, a stray word, a lone "-" or "--", a speed of 0 or beyond ±200 or not a
    // number, two different targets, "random:x", a gradient specification and "--mirror=1".
    const std::vector<std::string> wrong[] = {
        {"--window-id", "0"},     {"--window-id", "0x"},      {"--window-id", "12ab"},  {"--window-id", "-5"},
        {"--window-id", "0x1ffffffff"}, {"--window-id"},      {"--interval", "0"},      {"--interval", "86401"},
        {"--interval", "1.5"},    {"--seed", "-1"},           {"--factor", "2147483648"}, {"--palette", "nosuch"},
        {"--root=1"},             {"--ticks", "3"},           {"picture.png"},          {"-"},
        {"--"},                   {"--speed", "0"},           {"--speed", "201"},       {"--speed", "-201"},
        {"--speed", "fast"},      {"--fps=1"},                {"--background", "--overlay"},
        {"--overlay", "--root"},  {"--window-id", "7", "--background"}, {"--background=1"},
        {"--palette", "random:x"}, {"--palette", "gradient:0=#000000"}, {"--mirror=1"},
    };
    for (const auto& arguments : wrong)
        EXPECT_THROW(ParseSaverOptions(arguments, nullptr), UsageError) << arguments[0];
    // An environment window that is not a number is refused just like a bad argument.
    EXPECT_THROW(ParseSaverOptions({}, "not a window"), UsageError);
}

TEST(SaverOptions, NamesTheNearestPaletteToAMistypedOne)
{
    try {
        ParseSaverOptions({"-palette", "firestorm"}, nullptr);
        // Reached only if nothing was thrown.
        ADD_FAILURE() << "firestorm was taken";
    } catch (const UsageError& error) {
        // The whole message is compared, including the nearest stored name and the pointer to
        // --list-palettes.
        EXPECT_STREQ(error.what(), "unknown palette 'firestorm': did you mean 'firestrm'? (see --list-palettes)");
    }
}

} // namespace
} // namespace fluxel
