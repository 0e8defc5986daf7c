/*
 * Runs the render command end to end: RunRenderCommand with argument vectors and captured streams,
 * ParseRenderOptions on its own, and the built executables through a shell. Each written file is
 * checked against a map built independently with GeneratedMap and turned into bytes by Coloured or
 * CellBytes, so the command must give exactly the library's pixels. The RenderCommand fixture
 * gives each test a scratch directory and clears its two streams before every run, so each check
 * sees one run's messages only. Exit status 0 means a file was written; 2 means a refusal with a
 * message and no file left behind. Several tests change the working directory and set it back at
 * their end.
 */
#include "render_command.h"

#include "ascii.h"
#include "generator.h"
#include "gimp_palette.h"
#include "made_palettes.h"
#include "picture_record.h"
#include "test_support.h"
#include "palettes.h"
#include "render_options.h"
#include "rotation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <system_error>
#include <thread>

#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace fluxel {
namespace {

namespace fs = std::filesystem;
using namespace testing_support;

class RenderCommand : public testing::Test {
protected:
    // Declared before directory, so the scratch directory already exists when the reference below
    // is bound to its path; members are built in declaration order.
    const ScratchDirectory scratch{"render-test"};
    const fs::path& directory = scratch.path();

    std::string path(const std::string& name) const { return scratch.file(name); }

    // Both streams are emptied first, so out and err hold only this run's output, not that of
    // earlier runs in the same test.
    int run(std::vector<std::string> arguments)
    {
        out.str("");
        err.str("");
        return RunRenderCommand(arguments, out, err);
    }

    std::ostringstream out, err;
};

// Colours a map as the command does: each cell height v picks entry shown[v], whose three bytes
// palette[3*entry] to palette[3*entry+2] are appended, giving three bytes a cell in row order.
std::vector<std::uint8_t> Coloured(const HeightMap& map, const std::string& paletteName,
                                   const IndexTable& shown = StaticIndexTable())
{
    const Palette palette = LoadNamedPalette(paletteName);
    std::vector<std::uint8_t> rgb;
    for (std::uint8_t v : map.Cells) {
        const std::size_t entry = shown[v];
        rgb.insert(rgb.end(), {palette[3 * entry], palette[3 * entry + 1], palette[3 * entry + 2]});
    }
    return rgb;
}

// Root writes past permission bits by its capability CAP_DAC_OVERRIDE. While
// this object lives, the calling thread, which is where the files are
// written, goes without it and so meets the bits as any user does.
class WithoutPermissionOverride {
public:
    // capget reads the calling thread's capability sets into saved_; the copy drops only the
    // effective bit of CAP_DAC_OVERRIDE and keeps it permitted, so the destructor's capset can
    // raise it again. Either call failing throws with its errno.
    WithoutPermissionOverride()
    {
        if (syscall(SYS_capget, &header_, saved_) != 0)
            throw std::system_error(errno, std::generic_category(), "capget");
        __user_cap_data_struct reduced[2] = {saved_[0], saved_[1]};
        reduced[CAP_TO_INDEX(CAP_DAC_OVERRIDE)].effective &= ~CAP_TO_MASK(CAP_DAC_OVERRIDE);
        if (syscall(SYS_capset, &header_, reduced) != 0)
            throw std::system_error(errno, std::generic_category(), "capset");
    }
    // Copies are refused, so a single object restores the saved sets exactly once.
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;
    // Puts back every set as it was read; a failure here is not reported.
    ~WithoutPermissionOverride() { syscall(SYS_capset, &header_, saved_); }

private:
    // Version 3 of the interface takes two data structures, one for each 32 capability bits; pid 0
    // names the calling thread.
    __user_cap_header_struct header_{_LINUX_CAPABILITY_VERSION_3, 0};
    __user_cap_data_struct saved_[2]{};
};

TEST_F(RenderCommand, PgmHoldsTheMapOfTheSameSeed)
{
    // A negative factor gives the map of its magnitude: -5 here is checked against GeneratedMap
    // with 5.
    ASSERT_EQ(run({"--seed", "42", "--size", "37x23", "--factor", "-5", path("map.pgm")}), 0) << err.str();
    // For a P5 file the reader gives one byte a pixel, the cell heights themselves, so it is
    // compared with CellBytes rather than colours.
    const RgbPicture written = ReadNetpbm(path("map.pgm"), "P5");
    EXPECT_EQ(written.Width, 37);
    EXPECT_EQ(written.Height, 23);
    EXPECT_EQ(written.Rgb, CellBytes(GeneratedMap(37, 23, 5, 42)));
}

TEST_F(RenderCommand, PngAndPpmShowThePaletteColoursOfTheMap)
{
    // Portrait, so the portrait split is what the command uses too.
    const auto expected = Coloured(GeneratedMap(19, 41, 50, 7), "grey");
    // The palette name in three letter cases and both option forms, "--name=value" and "--name
    // value", must give the same picture.
    ASSERT_EQ(run({"--seed=7", "--size=19x41", "--factor=50", "--palette=GREY", path("a.png")}), 0) << err.str();
    ASSERT_EQ(run({"--seed", "7", "--size", "19x41", "--factor", "50", "--palette", "Grey", path("a.ppm")}), 0);
    EXPECT_EQ(ReadPng(path("a.png")).Rgb, expected);
    EXPECT_EQ(ReadNetpbm(path("a.ppm"), "P6").Rgb, expected);
}

TEST_F(RenderCommand, LargeFilesComeOutRowForRowInTheirBands)
{
    // Rows of 3,000 bytes: bands of rows that do not divide the height.
    const HeightMap map = GeneratedMap(1000, 700, 1, 8);
    // The same map twice: the PPM holds three bytes a pixel (3,000 a row), the PGM one.
    ASSERT_EQ(run({"--seed", "8", "--size", "1000x700", path("large.ppm")}), 0) << err.str();
    ASSERT_EQ(run({"--seed", "8", "--size", "1000x700", path("large.pgm")}), 0) << err.str();
    EXPECT_EQ(ReadNetpbm(path("large.ppm"), "P6").Rgb, Coloured(map, "firestrm"));
    EXPECT_EQ(ReadNetpbm(path("large.pgm"), "P5").Rgb, CellBytes(map));
}

TEST_F(RenderCommand, PngsOfManySegmentsDecodeToTheirPixelsAndPassAChecker)
{
    // The pixels are deflated in segments of about 1 MiB of rows: rows of
    // 1,001 bytes make two segments, the second of two rows; rows of 3,001
    // five, an odd number; rows of a million pixels one row each.
    const struct {
        int width, height;
        std::int32_t factor;
    } cases[] = {{1000, 1049, 1}, {3000, 1500, 50}, {1000000, 3, 1}, {1, 1, 1}, {5, 2000, 7}};
    for (const auto& c : cases) {
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        ASSERT_EQ(run({"--seed", "6", "--size", size, "--factor", std::to_string(c.factor), path("p.png")}), 0)
            << err.str();
        EXPECT_EQ(ReadPng(path("p.png")).Rgb, Coloured(GeneratedMap(c.width, c.height, c.factor, 6), "firestrm")) << size;
        // The external pngcheck tool must accept each file; its report goes to standard error and
        // only its exit status is checked.
        EXPECT_EQ(std::system(("pngcheck -q " + path("p.png") + " >&2").c_str()), 0) << size;
    }
}

// Each format written twice from the same arguments must be identical byte for byte, so nothing of
// the time or the run may go into the file.
TEST_F(RenderCommand, TheSameInputsGiveTheSameBytes)
{
    for (const char* name : {"same.png", "same.ppm", "same.pgm"}) {
        const std::vector<std::string> arguments = {"--seed", "99", "--size", "64x48", "--factor", "3", path(name)};
        ASSERT_EQ(run(arguments), 0);
        const std::string first = ReadFile(path(name));
        ASSERT_EQ(run(arguments), 0);
        EXPECT_EQ(ReadFile(path(name)), first) << name;
    }
}

TEST_F(RenderCommand, PngRecordsTheCommandThatMakesItAgain)
{
    // The least 32-bit factor, -2147483648, is taken for a picture and recorded just as given.
    ASSERT_EQ(run({"--seed", "5", "--size", "30x20", "--factor", "-2147483648", "--palette", "Topo", path("p.png")}),
              0);
    const auto texts = ReadPng(path("p.png")).Texts;
    EXPECT_EQ(texts.at("Seed"), "5");
    EXPECT_EQ(texts.at("Size"), "30x20");
    EXPECT_EQ(texts.at("Factor"), "-2147483648");
    // "Topo" is recorded as "topo", the name's stored form, and the command is rebuilt from these
    // normal forms, not from the arguments as typed.
    EXPECT_EQ(texts.at("Palette"), "topo");
    EXPECT_EQ(texts.at("Command"),
              "fluxel-render --seed 5 --size 30x20 --factor -2147483648 --palette topo " + path("p.png"));
}

TEST_F(RenderCommand, BakesAndTicksReproduceARotatedPicture)
{
    // Bake counts are applied to the map in the order given, 3 then 300, before colouring; the
    // ticks choose the index table the colours are shown through.
    HeightMap map = GeneratedMap(40, 30, 4, 11);
    BakeRotation(map, 3);
    BakeRotation(map, 300);
    const auto expected = Coloured(map, "wood", CycledIndexTable(77));
    for (const char* name : {"r.pgm", "r.ppm", "r.png"})
        ASSERT_EQ(run({"--seed", "11", "--size", "40x30", "--factor", "4", "--palette", "wood", "--bake", "3,300",
                       "--ticks", "77", path(name)}),
                  0)
            << err.str();
    // The PGM holds the baked heights themselves; the ticks change only which colours the PPM and
    // PNG show.
    EXPECT_EQ(ReadNetpbm(path("r.pgm"), "P5").Rgb, CellBytes(map));
    EXPECT_EQ(ReadNetpbm(path("r.ppm"), "P6").Rgb, expected);
    const RgbPicture png = ReadPng(path("r.png"));
    EXPECT_EQ(png.Rgb, expected);
    EXPECT_EQ(png.Texts.at("Bakes"), "3,300");
    EXPECT_EQ(png.Texts.at("Ticks"), "77");
    EXPECT_EQ(png.Texts.at("Command"),
              "fluxel-render --seed 11 --size 40x30 --factor 4 --palette wood --bake 3,300 --ticks 77 " + path("r.png"));
}

// No seed and no factor: the map must be that of the seed reported and of factor 1.
TEST_F(RenderCommand, WithoutASeedTellsTheSeedItTookFromTheClock)
{
    ASSERT_EQ(run({"--size", "8x8", path("clock.pgm")}), 0);
    const std::string message = err.str();
    ASSERT_TRUE(message.starts_with("fluxel-render: seed ")) << message;
    // "fluxel-render: seed " is 15 plus 5, 20 characters long, so the seed's digits begin at
    // offset 20.
    const auto seed = std::stoul(message.substr(20));
    EXPECT_LT(seed, 86400000u);
    EXPECT_EQ(ReadNetpbm(path("clock.pgm"), "P5").Rgb, CellBytes(GeneratedMap(8, 8, 1, std::uint32_t(seed))));
}

TEST_F(RenderCommand, InformationalOptions)
{
    // Into a string stream, which is no terminal, the list is the plain names.
    ASSERT_EQ(run({"--list-palettes"}), 0);
    std::string expected;
    for (const auto& name : PaletteNames())
        expected += name + "\n";
    EXPECT_EQ(out.str(), expected);
    ASSERT_EQ(run({"--help"}), 0);
    EXPECT_NE(out.str().find("Usage: fluxel-render"), std::string::npos);
    ASSERT_EQ(run({"--version"}), 0);
    EXPECT_EQ(out.str(), "fluxel-render " FLUXEL_VERSION "\nLicense GPL-3.0-or-later\n");
    // --timings reports its times on standard output, beside writing the file.
    ASSERT_EQ(run({"--timings", "--seed", "1", "--size", "20x20", path("t.ppm")}), 0);
    EXPECT_NE(out.str().find("generation "), std::string::npos);
    EXPECT_NE(out.str().find("colouring and writing "), std::string::npos);
}

TEST_F(RenderCommand, BadInputIsRefusedWithAMessageAndNoFile)
{
    // A directory and links to /dev/full take the places of outputs, so those runs fail while
    // creating or writing the file; writes to /dev/full fail with ENOSPC.
    fs::create_directory(directory / "folder.png");
    fs::create_symlink("/dev/full", directory / "full.png");
    fs::create_symlink("/dev/full", directory / "full.pgm");
    // A palette file of a single colour, which both a picture and a .gpl output must refuse.
    std::ofstream(directory / "one colour.gpl") << "GIMP Palette\n0 0 0\n";
    const std::vector<std::vector<std::string>> invocations = {
        {},
        {"--bogus", "x.png"},
        {"-s", "x.png"},
        {"x.png", "y.png"},
        {"--size"},
        {"--size", "0x5", "x.png"},
        {"--size", "5x0", "x.png"},
        {"--size", "-5x5", "x.png"},
        {"--size", "5", "x.png"},
        {"--size", "5x5x5", "x.png"},
        {"--size", "x5", "x.png"},
        {"--size", " 5x5", "x.png"},
        {"--size", "1000001x1", "x.png"},
        {"--size", "100000x100000", "x.png"},
        {"--factor", "2147483648", "x.png"},
        {"--factor", "1.5", "x.png"},
        {"--factor", "", "x.png"},
        {"--factor", "ten", "x.png"},
        {"--palette", "nosuch", "x.png"},
        {"--palette", "", "x.png"},
        {"--palette", "nosuch.gpl", "x.png"},
        {"--palette", "random:4294967296", "x.png"},
        {"--palette", "random:", "x.png"},
        {"--palette", "gradient:0=#000000", "x.png"},
        {"--palette", "gradient:0=#000000,255=white", "x.png"},
        {"--mirror=yes", "x.png"},
        {"--palette", "one colour.gpl", "x.png"},
        {"--palette", "one colour.gpl", "x.gpl"},
        {"--palette", "topo", "missing/x.gpl"},
        {"--seed", "-1", "x.png"},
        {"--seed", "4294967296", "x.png"},
        {"--timings=yes", "x.png"},
        {"--tileable=yes", "x.png"},
        {"--ticks", "-1", "x.png"},
        {"--ticks", "2147483648", "x.png"},
        {"--bake", "", "x.png"},
        {"--bake", "1,,2", "x.png"},
        {"--bake", "1,x", "x.png"},
        {"--bake", "5,", "x.png"},
        {"--speed", "0", "x.html"},
        {"--speed", "201", "x.html"},
        {"--speed", "-201", "x.html"},
        {"--speed", "fast", "x.html"},
        {"--speed", "-50", "x.mp4"},
        {"--speed", "50", "x.png"},
        {"x.jpg"},
        {"x"},
        {"--seed", "1", "missing/x.png"},
        {"--seed", "1", "folder.png"},
        {"--seed", "1", "full.png"},
        {"--seed", "1", "full.pgm"},
    };
    // The snapshot includes the files made above, so every run must leave the listing exactly as
    // it was.
    const auto before = FilesIn(directory);
    const auto cwd = fs::current_path();
    // Relative outputs such as x.png and folder.png are then taken inside the scratch directory.
    fs::current_path(directory);
    for (const auto& arguments : invocations) {
        std::string shown;
        for (const auto& argument : arguments)
            shown += "[" + argument + "] ";
        EXPECT_EQ(run(arguments), 2) << shown;
        EXPECT_TRUE(err.str().starts_with("fluxel-render: ")) << shown << err.str();
        EXPECT_EQ(FilesIn(directory), before) << shown;
    }
    fs::current_path(cwd);
}

// Each --bake adds its counts after those of the ones before.
TEST_F(RenderCommand, BakeGivenAgainAppendsItsCounts)
{
    // The expected map gets all three counts in the order the two options give them.
    HeightMap map = GeneratedMap(40, 30, 4, 11);
    for (const std::int32_t count : {3, 300, 5})
        BakeRotation(map, count);
    for (const char* name : {"twice.pgm", "twice.png"})
        ASSERT_EQ(run({"--seed", "11", "--size", "40x30", "--factor", "4", "--bake", "3", "--bake=300,5", path(name)}),
                  0)
            << err.str();
    EXPECT_EQ(ReadNetpbm(path("twice.pgm"), "P5").Rgb, CellBytes(map));
    // The record joins the counts of both options into one list, in order.
    EXPECT_EQ(ReadPng(path("twice.png")).Texts.at("Bakes"), "3,300,5");
}

// A name a slip of the keyboard away from a built-in one (at most two
// letters inserted, deleted, changed or swapped with a neighbour) gets the
// nearest named, all of them where several are as near; others none.
TEST_F(RenderCommand, AMistypedPaletteNameGetsTheNearestOneNamed)
{
    // "glases" is two insertions from "glasses1", and "vertigo3" one edit from both "vertigo" and
    // "vertigo2", so both of those are named. "FireStorm" shows the distance is taken in one
    // letter case.
    const struct {
        const char* Typed;
        std::string Hint;
    } cases[] = {
        {"firestorm", ": did you mean 'firestrm'?"},
        {"FireStorm", ": did you mean 'firestrm'?"},
        {"topoo", ": did you mean 'topo'?"},
        {"rbg", ": did you mean 'rgb'?"},
        {"zodaical", ": did you mean 'zodiacal'?"},
        {"glases", ": did you mean 'glasses1'?"},
        {"vertigo3", ": did you mean 'vertigo' or 'vertigo2'?"},
        {"forest", ""},
        {"ab", ""},
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(run({"--palette", c.Typed, path("x.png")}), 2) << c.Typed;
        EXPECT_EQ(err.str(), std::string("fluxel-render: unknown palette '") + c.Typed + "'" + c.Hint +
                                 " (see --list-palettes)\nTry 'fluxel-render --help'.\n");
    }
    // No refused name leaves a file behind.
    EXPECT_TRUE(FilesIn(directory).empty());
}

TEST(RenderOptions, TakesTheLargestValueOfEachLimit)
{
    const struct {
        std::vector<std::string> arguments;
        std::function<bool(const RenderOptions&)> holds;
    } cases[] = {
        {{"--size", "1000000x1"}, [](const RenderOptions& o) { return o.Recipe.Width == 1000000 && o.Recipe.Height == 1; }},
        {{"--size", "1x1000000"}, [](const RenderOptions& o) { return o.Recipe.Width == 1 && o.Recipe.Height == 1000000; }},
        {{"--size", "1000000x1000"},
         [](const RenderOptions& o) { return o.Recipe.Width == 1000000 && o.Recipe.Height == 1000; }},
        {{"--size", "1000x1000000"},
         [](const RenderOptions& o) { return o.Recipe.Width == 1000 && o.Recipe.Height == 1000000; }},
        {{"--size", "31250x32000"}, [](const RenderOptions& o) { return o.Recipe.Width == 31250; }},
        {{"--size", "1x1"}, [](const RenderOptions& o) { return o.Recipe.Width == 1 && o.Recipe.Height == 1; }},
        {{"--seed", "4294967295"}, [](const RenderOptions& o) { return o.Recipe.Seed == 4294967295u && o.SeedGiven; }},
        {{"--seed", "0"}, [](const RenderOptions& o) { return o.Recipe.Seed == 0 && o.SeedGiven; }},
        {{"--factor", "2147483647"}, [](const RenderOptions& o) { return o.Recipe.Factor == 2147483647; }},
        {{"--factor", "-2147483647"}, [](const RenderOptions& o) { return o.Recipe.Factor == 2147483647; }},
        {{"--ticks", "2147483647"}, [](const RenderOptions& o) { return o.Recipe.Ticks == 2147483647; }},
        {{"--bake", "0,2147483647"},
         [](const RenderOptions& o) { return o.Recipe.Bakes == std::vector<std::int32_t>{0, 2147483647}; }},
    };
    for (const auto& c : cases) {
        auto arguments = c.arguments;
        arguments.push_back("x.png");
        RenderOptions options;
        // The asserts first prove the parse does not throw, then check the values it gave.
        ASSERT_NO_THROW(options = ParseRenderOptions(arguments)) << c.arguments[0] << " " << c.arguments[1];
        EXPECT_TRUE(c.holds(options)) << c.arguments[0] << " " << c.arguments[1];
    }
    // And the first value beyond the pixel limit on either side.
    for (const char* size : {"1000000x1001", "1001x1000000", "31251x32000"})
        EXPECT_THROW(ParseRenderOptions({"--size", size, "x.png"}), UsageError) << size;
}

// The video sizes the encoders really take: x264 refuses a side beyond
// 16384, and an odd side is encoded one larger. A refusal names the size
// given.
TEST(RenderOptions, VideoSizesAreTakenUpToWhatTheEncodersTake)
{
    for (const char* output : {"v.mp4", "v.webm"}) {
        // 16384x2176 comes to 35,651,584 pixels, the total the refusal names; 16383 is odd, so it
        // is encoded as 16384 and still taken.
        for (const char* size : {"16384x2176", "2176x16384", "16383x16", "16x16383", "16384x16"})
            EXPECT_NO_THROW(ParseRenderOptions({"--size", size, output})) << size << " " << output;
        // 16385 and 16880 pass the side limit; 16384x2177 passes the total, and so does
        // 16383x2177, whose odd sides grow to 16384x2178.
        for (const char* size : {"16385x16", "16x16385", "16386x2", "16384x2177", "16383x2177", "16880x16"}) {
            try {
                ParseRenderOptions({"--size", size, output});
                // Reached only when the size was taken; otherwise the refusal's text is checked.
                ADD_FAILURE() << size << " " << output << " was taken";
            } catch (const UsageError& error) {
                const std::string message = error.what();
                EXPECT_TRUE(message.ends_with(std::string("not ") + size)) << message;
                EXPECT_NE(message.find("16384 pixels a side and 35651584 pixels"), std::string::npos) << message;
            }
        }
    }
}

// A page's speed, in either direction; nothing else moves at a speed of
// its own, so nothing else takes one.
TEST(RenderOptions, SpeedIsTicksASecondOfAPageInEitherDirection)
{
    for (const int speed : {1, -1, 7, 50, -50, 200, -200}) {
        RenderOptions options;
        ASSERT_NO_THROW(options = ParseRenderOptions({"--speed", std::to_string(speed), "x.html"})) << speed;
        EXPECT_EQ(options.PageSpeed, speed);
    }
    // Without --speed a page runs at 50 ticks a second.
    EXPECT_EQ(ParseRenderOptions({"x.html"}).PageSpeed, 50);
    // Zero, either sign, values past 200 and anything but plain decimal digits after an optional
    // minus ("+5", "0x10", "1.5", "") are refused with one message that quotes what was given.
    for (const char* speed : {"0", "-0", "201", "-201", "2147483648", "fast", "", "1.5", "+5", "0x10"}) {
        try {
            ParseRenderOptions({"--speed", speed, "x.html"});
            ADD_FAILURE() << speed << " was taken";
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()),
                      std::string("--speed wants ticks a second from 1 to 200, negative for backwards, not '") + speed +
                          "'");
        }
    }
    // Every output but a page refuses --speed, even a valid value, with the same message.
    for (const char* output : {"x.png", "x.ppm", "x.pgm", "x.mp4", "x.webm", "x.gpl"}) {
        try {
            ParseRenderOptions({"--speed", "-50", output});
            ADD_FAILURE() << output << " took --speed";
        } catch (const UsageError& error) {
            EXPECT_EQ(std::string(error.what()), "--speed is for .html pages only: a picture does not move, and a "
                                                 "video is always one forward loop at 50 frames a second")
                << output;
        }
    }
}

TEST(RenderOptions, TakesEveryPaletteNameInAnyLetterCase)
{
    for (const std::string& name : PaletteNames()) {
        std::string mixed = name;
        // Every second letter is raised, as "topo" becomes "ToPo".
        for (std::size_t i = 0; i < mixed.size(); i += 2)
            mixed[i] = AsciiUpper(mixed[i]);
        for (const std::string& written : {name, AsciiUppered(name), mixed}) {
            RenderOptions options;
            ASSERT_NO_THROW(options = ParseRenderOptions({"--palette", written, "x.png"})) << written;
            // Each spelling records the name as PaletteNames gives it.
            EXPECT_EQ(options.Recipe.PaletteName, name) << written;
        }
    }
}

TEST(RenderOptions, TwoDashesEndTheOptions)
{
    // After "--" an argument that begins with a dash is taken as the output name.
    EXPECT_EQ(ParseRenderOptions({"--", "-dash.png"}).Output, "-dash.png");
    EXPECT_EQ(ParseRenderOptions({"--seed", "3", "--", "--size.pgm"}).Output, "--size.pgm");
    // A trailing "--" ends the options with nothing after it, so x.png stays the output.
    EXPECT_EQ(ParseRenderOptions({"x.png", "--"}).Output, "x.png");
    EXPECT_THROW(ParseRenderOptions({"--", "a.png", "b.png"}), UsageError);
    // A second "--" is then a name, making two outputs; "--seed" and "--help" after "--" are no
    // options either, and the runs are refused.
    EXPECT_THROW(ParseRenderOptions({"--", "--", "x.png"}), UsageError);
    EXPECT_THROW(ParseRenderOptions({"--", "--seed", "3"}), UsageError);
    EXPECT_THROW(ParseRenderOptions({"--", "--help"}), UsageError);
}

TEST_F(RenderCommand, ARecordedCommandRemakesThePictureWhateverItsName)
{
    const std::string program = FLUXEL_RENDER_EXECUTABLE;
    const auto cwd = fs::current_path();
    fs::current_path(directory);
    // Names that a shell would split, expand or treat as a comment, or that look like options,
    // test the quoting of the recorded command.
    for (const std::string name : {"-dash.png", "--.png", "--seed.png", "it's a picture.png", "$(echo x) `x` \\.png",
                                   "two\nlines.png", "\xC3\xA4 \xC3\xB6.png", "*.png", "\"q\".png", "#first.png",
                                   "not#first.png"}) {
        ASSERT_EQ(run({"--seed", "4", "--size", "12x10", "--palette", "topo", "--", name}), 0) << name << err.str();
        const std::string first = ReadFile(name);
        const std::string command = ReadPng(name).Texts.at("Command");
        ASSERT_TRUE(command.starts_with("fluxel-render ")) << command;
        fs::remove(name);
        // "fluxel-render" is 13 characters, so substr(13) keeps the leading space and the quoted
        // arguments; the built program's path, in single quotes, takes the place of the name.
        const int status = std::system(("'" + program + "'" + command.substr(13) + " 2>/dev/null").c_str());
        EXPECT_EQ(WEXITSTATUS(status), 0) << command;
        EXPECT_EQ(ReadFile(name), first) << command;
        // The remade file must be the only one: a wrongly quoted name would make another file or
        // none.
        EXPECT_EQ(FilesIn(directory), std::vector<std::string>{name}) << command;
        fs::remove(name);
    }
    fs::current_path(cwd);
}

// A name in another encoding than UTF-8: its record stays UTF-8 text (so
// no reader takes its bytes for Latin-1) that bash turns back into the
// same bytes.
TEST_F(RenderCommand, ARecordedCommandRemakesANameThatIsNoUtf8)
{
    const std::string program = FLUXEL_RENDER_EXECUTABLE;
    const auto cwd = fs::current_path();
    fs::current_path(directory);
    const struct {
        std::string name;
        std::string quoted;
    } cases[] = {
        {"bad\xFF\xFE.png", "$'bad\\xff\\xfe.png'"},
        {"caf\xE9 \xC3\xA4 it's a \\ \xC3.png", "$'caf\\xe9 \xC3\xA4 it\\'s a \\\\ \\xc3.png'"},
        {"-\x80\xED\xA0\x80.png", "$'-\\x80\\xed\\xa0\\x80.png'"},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(run({"--seed", "4", "--size", "12x10", "--", c.name}), 0) << c.quoted << err.str();
        const std::string first = ReadFile(c.name);
        const std::string command = ReadPng(c.name).Texts.at("Command");
        EXPECT_TRUE(command.ends_with(" " + c.quoted)) << command;
        fs::remove(c.name);
        // std::system runs /bin/sh, which need not take $'...' quoting, so the command goes into a
        // script that bash runs.
        std::ofstream(path("remake.sh")) << "'" + program + "'" + command.substr(13) + " 2>/dev/null\n";
        const int status = std::system(("bash '" + path("remake.sh") + "'").c_str());
        fs::remove(path("remake.sh"));
        EXPECT_EQ(WEXITSTATUS(status), 0) << command;
        EXPECT_EQ(ReadFile(c.name), first) << command;
        EXPECT_EQ(FilesIn(directory), std::vector<std::string>{c.name}) << command;
        fs::remove(c.name);
    }
    fs::current_path(cwd);
}

TEST_F(RenderCommand, WritesEveryBuiltInPaletteAsAFileThatReadsBackTheSame)
{
    for (const std::string& name : PaletteNames()) {
        const std::string file = path(name + ".gpl");
        ASSERT_EQ(run({"--palette", name, file}), 0) << name << err.str();
        // A palette file needs no map, so no seed is taken from the clock and nothing is reported.
        EXPECT_EQ(err.str(), "") << name; // no picture, so no seed
        const std::string text = ReadFile(file);
        EXPECT_TRUE(text.starts_with("GIMP Palette\nName: " + name + "\nColumns: 16\n")) << name;
        // The file's colours must read back as the stored palette's own.
        EXPECT_EQ(ReadGimpPalette(file), StoredPalette(name)) << name;
        // Written again from the file, under the file's name: the same file.
        ASSERT_EQ(run({"--palette", file, path("again.gpl")}), 0) << name << err.str();
        EXPECT_EQ(ReadFile(path("again.gpl")), text) << name;
    }
}

TEST_F(RenderCommand, APngFromAPaletteFileRecordsItsNameAndKeepsItsColours)
{
    const auto cwd = fs::current_path();
    fs::current_path(directory);
    const std::string palette = "my colours.gpl";
    // CR LF line ends, a Name line and a colour name after the numbers must all be read; the file
    // holds only three colours.
    std::ofstream(palette) << "GIMP Palette\r\nName: Mine\r\n0 0 64 night\r\n255 128 0\r\n255 255 255\r\n";
    ASSERT_EQ(run({"--seed", "9", "--size", "24x16", "--factor", "3", "--palette", palette, "pic.png"}), 0) << err.str();
    const RgbPicture png = ReadPng("pic.png");
    EXPECT_EQ(png.Rgb, Coloured(GeneratedMap(24, 16, 3, 9), palette));
    EXPECT_EQ(png.Texts.at("Palette"), palette);
    const std::string command = png.Texts.at("Command");
    // The palette file's name has a space, so the record quotes it.
    EXPECT_EQ(command, "fluxel-render --seed 9 --size 24x16 --factor 3 --palette 'my colours.gpl' pic.png");

    const std::string first = ReadFile("pic.png");
    fs::remove("pic.png");
    const int status = std::system(("'" + std::string(FLUXEL_RENDER_EXECUTABLE) + "'" + command.substr(13)).c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0) << command;
    EXPECT_EQ(ReadFile("pic.png"), first) << command;

    // The picture keeps its colours when the palette file is gone.
    const Palette colours = ReadGimpPalette(palette);
    fs::remove(palette);
    // ReadSavedPicture gives the recipe and the colours stored in the PNG itself, not read again
    // from the palette file.
    const SavedPicture saved = ReadSavedPicture("pic.png");
    EXPECT_EQ(saved.Recipe.PaletteName, palette);
    EXPECT_EQ(saved.Colours, colours);
    // And a palette file that is gone is one message, no seed before it.
    EXPECT_EQ(run({"--palette", palette, "other.png"}), 2);
    EXPECT_EQ(err.str(), "fluxel-render: cannot read palette file my colours.gpl: No such file or directory\n");
    fs::current_path(cwd);
}

// Made palettes need no file beside the picture: the record names them
// and the command makes them again, there and back where asked.
TEST_F(RenderCommand, MadePalettesAreRecordedAndMadeAgain)
{
    const auto cwd = fs::current_path();
    fs::current_path(directory);
    const HeightMap map = GeneratedMap(24, 16, 3, 9);
    std::ofstream("dusk.gpl") << "GIMP Palette\n0 0 64\n255 128 0\n255 255 255\n";
    const struct {
        std::vector<std::string> Palette;
        fluxel::Palette Colours;
        std::string Command;
    } cases[] = {
        {{"--palette", "random:7"}, RandomPalette(7), "--palette random:7"},
        {{"--palette", "random:7", "--mirror"}, Mirrored(RandomPalette(7)), "--palette random:7 --mirror"},
        {{"--mirror", "--palette", "topo"}, Mirrored(StoredPalette("topo")), "--palette topo --mirror"},
        {{"--palette", "dusk.gpl", "--mirror"}, Mirrored(ReadGimpPalette("dusk.gpl")), "--palette dusk.gpl --mirror"},
        {{"--palette", "gradient:0=#000000,100=#ff8000,255=#FFFFFF"},
         MakePalette("gradient:0=#000000,100=#ff8000,255=#FFFFFF"),
         "--palette gradient:0=#000000,100=#ff8000,255=#FFFFFF"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"--seed", "9", "--size", "24x16", "--factor", "3"};
        arguments.insert(arguments.end(), c.Palette.begin(), c.Palette.end());
        arguments.push_back("pic.png");
        ASSERT_EQ(run(arguments), 0) << c.Command << err.str();
        const RgbPicture png = ReadPng("pic.png");
        std::vector<std::uint8_t> expected;
        // Each cell's height picks its three bytes from the expected colours directly.
        for (std::uint8_t v : map.Cells)
            expected.insert(expected.end(), c.Colours.begin() + 3 * v, c.Colours.begin() + 3 * v + 3);
        EXPECT_EQ(png.Rgb, expected) << c.Command;
        const std::string command = png.Texts.at("Command");
        // --mirror is recorded after --palette whatever their order, as the topo case gives it
        // first.
        EXPECT_EQ(command, "fluxel-render --seed 9 --size 24x16 --factor 3 " + c.Command + " pic.png");
        const SavedPicture saved = ReadSavedPicture("pic.png");
        // ShownPalette rebuilds the colours from the recorded recipe and stored colours, and must
        // give what was drawn.
        EXPECT_EQ(ShownPalette(saved.Recipe, saved.Colours), c.Colours) << c.Command;

        const std::string first = ReadFile("pic.png");
        fs::remove("pic.png");
        const int status = std::system(("'" + std::string(FLUXEL_RENDER_EXECUTABLE) + "'" + command.substr(13)).c_str());
        EXPECT_EQ(WEXITSTATUS(status), 0) << command;
        EXPECT_EQ(ReadFile("pic.png"), first) << command;
    }
    fs::current_path(cwd);
}

// --tileable makes the seamless map in every format, and the PNG's record
// keeps it, for the command and for the window reading it back.
TEST_F(RenderCommand, TileablePicturesAreSeamlessAndRecordedSo)
{
    const auto cwd = fs::current_path();
    fs::current_path(directory);
    for (const char* name : {"t.pgm", "t.png", "t.html"})
        ASSERT_EQ(run({"--seed", "6", "--size", "33x20", "--factor", "5", "--tileable", name}), 0) << err.str();
    const HeightMap seamless = GeneratedMap(33, 20, 5, 6, Tiling::Seamless);
    // The seamless map must differ from the plain one, or the checks below could not tell the two
    // apart.
    ASSERT_NE(seamless.Cells, GeneratedMap(33, 20, 5, 6).Cells);
    EXPECT_EQ(ReadNetpbm("t.pgm", "P5").Rgb, CellBytes(seamless));
    const RgbPicture png = ReadPng("t.png");
    EXPECT_EQ(png.Rgb, Coloured(seamless, "firestrm"));
    EXPECT_EQ(png.Texts.at("Tiling"), "seamless");
    const std::string command = png.Texts.at("Command");
    EXPECT_EQ(command, "fluxel-render --seed 6 --size 33x20 --factor 5 --palette firestrm --tileable t.png");
    EXPECT_EQ(ReadSavedPicture("t.png").Recipe.Edges, Tiling::Seamless);
    // A page keeps its own command, read back with PageCommand, the same as the PNG's but for the
    // output name.
    EXPECT_EQ(PageCommand(ReadFile("t.html")),
              "fluxel-render --seed 6 --size 33x20 --factor 5 --palette firestrm --tileable t.html");

    const std::string first = ReadFile("t.png");
    fs::remove("t.png");
    const int status = std::system(("'" + std::string(FLUXEL_RENDER_EXECUTABLE) + "'" + command.substr(13)).c_str());
    EXPECT_EQ(WEXITSTATUS(status), 0) << command;
    EXPECT_EQ(ReadFile("t.png"), first) << command;
    fs::current_path(cwd);
}

TEST_F(RenderCommand, ReplacesAnExistingFileWithACompleteOne)
{
    const std::string target = path("old.pgm");
    { std::ofstream(target) << "old"; }
    ASSERT_EQ(run({"--seed", "3", "--size", "16x9", target}), 0);
    EXPECT_EQ(ReadNetpbm(target, "P5").Rgb, CellBytes(GeneratedMap(16, 9, 1, 3)));
    // Only the target remains, so nothing else is left in the directory after replacing it.
    EXPECT_EQ(FilesIn(directory), std::vector<std::string>{"old.pgm"});
}

// As a command-line tool writes: into a FIFO once its reader comes, which
// reads the whole file, and a FIFO is no file to replace.
TEST_F(RenderCommand, WritesIntoAFifoForItsReader)
{
    const std::string fifo = path("rohr.pgm");
    // Opening a FIFO for writing blocks until a reader opens it, so the reader runs in its own
    // thread while the command writes.
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] {
        std::ifstream pipe(fifo, std::ios::binary);
        read.assign(std::istreambuf_iterator<char>(pipe), {});
    });
    const int status = run({"--seed", "3", "--size", "16x9", fifo});
    // Joined before any assert, so the thread has finished with read and fifo whatever the run's
    // result.
    reader.join();
    ASSERT_EQ(status, 0) << err.str();
    ASSERT_EQ(run({"--seed", "3", "--size", "16x9", path("datei.pgm")}), 0);
    std::ifstream file(path("datei.pgm"), std::ios::binary);
    // The FIFO's reader must get the same bytes as a regular file of the same arguments.
    EXPECT_EQ(read, std::string(std::istreambuf_iterator<char>(file), {}));
    // The path is still a FIFO, not swapped for a regular file.
    EXPECT_TRUE(fs::is_fifo(fifo));
}

TEST_F(RenderCommand, WritesAFileNameOfTheGreatestLength)
{
    // NAME_MAX - 4 letters plus ".pgm" make a name of exactly NAME_MAX bytes, the longest one a
    // directory entry may have.
    const std::string name = std::string(NAME_MAX - 4, 'n') + ".pgm";
    ASSERT_EQ(run({"--seed", "3", "--size", "16x9", path(name)}), 0) << err.str();
    EXPECT_EQ(ReadNetpbm(path(name), "P5").Rgb, CellBytes(GeneratedMap(16, 9, 1, 3)));
    EXPECT_EQ(FilesIn(directory), std::vector<std::string>{name});
}

TEST_F(RenderCommand, ADirectoryWithoutWritePermissionIsRefusedAndKeptEmpty)
{
    const fs::path locked = directory / "locked";
    fs::create_directory(locked);
    // Every write bit is removed, so creating a file in the directory is refused to any user but
    // one with CAP_DAC_OVERRIDE.
    fs::permissions(locked, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                    fs::perm_options::remove);
    for (const char* name : {"x.png", "x.ppm", "x.pgm"}) {
        const std::string target = (locked / name).string();
        int status = 0;
        {
            // The guard's scope ends before the checks, so the capability is back before the next
            // step.
            WithoutPermissionOverride asAnyUser;
            status = run({"--seed", "1", "--size", "8x8", target});
        }
        EXPECT_EQ(status, 2) << name;
        EXPECT_EQ(err.str(), "fluxel-render: cannot write " + target + ": Permission denied\n");
        EXPECT_TRUE(fs::is_empty(locked)) << name;
    }
    // Write permission comes back, so the scratch directory can be removed with its contents.
    fs::permissions(locked, fs::perms::owner_all);
}

TEST_F(RenderCommand, AWriteFailingPartWayKeepsTheOldFileAndLeavesNoOther)
{
    struct Case {
        const char* name;
        const char* size;
        rlim_t limit;
    };
    // Every format's file for 64x64 is longer than 512 bytes; the large
    // files fail part-way through their pixels (the .ppm in its second band
    // of rows).
    for (const Case& c : {Case{"old.png", "64x64", 512}, Case{"old.ppm", "64x64", 512}, Case{"old.pgm", "64x64", 512},
                          Case{"large.ppm", "1000x200", 400000}, Case{"large.pgm", "1000x800", 300000}}) {
        const std::string target = path(c.name);
        { std::ofstream(target) << "the old picture"; }
        int status = 0;
        {
            // The limit is in bytes and holds only inside this scope; a write past it fails with
            // EFBIG, "File too large".
            FileSizeLimit limit(c.limit);
            status = run({"--seed", "3", "--size", c.size, target});
        }
        EXPECT_EQ(status, 2) << c.name;
        EXPECT_EQ(err.str(), "fluxel-render: cannot write " + target + ": File too large\n");
        // The failed write must leave the old file's content whole.
        EXPECT_EQ(ReadFile(target), "the old picture") << c.name;
    }
    // Only the five targets remain, in sorted order: no partly written file of another name is
    // left.
    EXPECT_EQ(FilesIn(directory), (std::vector<std::string>{"large.pgm", "large.ppm", "old.pgm", "old.png", "old.ppm"}));
}

TEST_F(RenderCommand, TheProgramAnswersWithItsExitStatus)
{
    const std::string program = FLUXEL_RENDER_EXECUTABLE;
    // The executable runs through the shell, and std::system gives the shell's wait status, from
    // which WEXITSTATUS takes the program's exit code.
    const int good = std::system((program + " --seed 1 --size 9x9 " + path("ok.ppm") + " 2>/dev/null").c_str());
    // A 0x0 size must end in status 2 and make no file.
    const int bad = std::system((program + " --size 0x0 " + path("no.ppm") + " 2>/dev/null").c_str());
    EXPECT_EQ(WEXITSTATUS(good), 0);
    EXPECT_EQ(WEXITSTATUS(bad), 2);
    EXPECT_TRUE(fs::exists(path("ok.ppm")));
    EXPECT_FALSE(fs::exists(path("no.ppm")));
}

} // namespace
} // namespace fluxel
