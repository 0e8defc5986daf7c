/*
 * Tests reading and writing of GIMP palette files. ParseGimpPalette turns a header, optional name
 * and column lines, comments and 'R G B' lines into 256 entries spread evenly between the listed
 * colours, and throws PaletteFileError with a reason and a line number for text that is no
 * palette. Parsed entries are checked against a floating-point reference spreading. Further tests
 * cover the escaped quoting of bad lines in messages, the header GimpPaletteText writes,
 * ReadGimpPalette's refusal of missing, oversized and irregular files, and the extension check of
 * NamesPaletteFile.
 */
#include "gimp_palette.h"

#include "test_support.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cmath>
#include <fstream>

#include <sys/stat.h>

namespace fluxel {
namespace {

using Colour = std::array<int, 3>;
using Reason = PaletteFileError::Reason;

// The spreading defined in floating point: entry i at p = i(n-1)/255, each
// channel a + (b - a)(p - floor p) rounded to nearest, halves up.
Palette SpreadByTheWords(const std::vector<Colour>& colours)
{
    Palette palette;
    for (int i = 0; i < 256; ++i) {
        // Entry 0 maps to p = 0 and entry 255 to p = n-1, so with n colours each step of i
        // advances p by (n-1)/255. With three colours, i = 127 gives p = 254/255, which lies
        // between colours 0 and 1.
        const double p = i * double(colours.size() - 1) / 255;
        // When p is a whole number, floor and ceil pick the same colour and the fraction is zero,
        // so that colour is taken exactly.
        const Colour& a = colours[std::size_t(std::floor(p))];
        const Colour& b = colours[std::size_t(std::ceil(p))];
        // Adding 0.5 before the floor rounds halves up, so 99.6 becomes 100 and 50.5 would become
        // 51.
        for (int c = 0; c < 3; ++c)
            palette[std::size_t(3 * i + c)] = std::uint8_t(std::floor(a[c] + (b[c] - a[c]) * (p - std::floor(p)) + 0.5));
    }
    return palette;
}

// Made-up but varied colours whose channels stay within 0..255 for up to 256 of them. For i = 256
// the green channel 255 - i is -1.
std::vector<Colour> SomeColours(int count)
{
    std::vector<Colour> colours;
    for (int i = 0; i < count; ++i)
        colours.push_back({i * 97 % 256, 255 - i, i * i % 251});
    return colours;
}

// Writes each colour as a bare 'R G B' line with no name, ending in a line break.
std::string ColourLines(const std::vector<Colour>& colours)
{
    std::string lines;
    for (const Colour& c : colours)
        lines += std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) + "\n";
    return lines;
}

// One accepted file: a label for failure messages, the text to parse, and the colours it should
// yield.
struct GoodFile {
    const char* name;
    std::string text;
    std::vector<Colour> colours;
};

TEST(ParseGimpPalette, SpreadsTheColoursOverTheEntries)
{
    const std::vector<Colour> three = {{0, 0, 0}, {200, 100, 51}, {10, 255, 30}};
    // The cases vary everything that should not change the result: the colour count from 3 to 256,
    // a final line break present or absent, name and column lines, comments, blank lines, tabs,
    // trailing names and spaces, CRLF line ends, and a leading byte order mark.
    const GoodFile files[] = {
        {"256 as they stand", "GIMP Palette\n" + ColourLines(SomeColours(256)), SomeColours(256)},
        {"255", "GIMP Palette\nName: many\nColumns: 15\n" + ColourLines(SomeColours(255)), SomeColours(255)},
        {"3, no line end at the end", "GIMP Palette\n0 0 0\n200 100 51\n10 255 30", three},
        {"names, comments, blanks, tabs",
         "GIMP Palette\nName: Mine\nColumns: 4\n#\n# a comment\n\n  0\t0   0\tDeep black\n  200 100  51 Rust red 2\n"
         "# 255 255 255\n10 255 30   \n",
         three},
        {"Windows line ends", "GIMP Palette\r\nName: Mine\r\n# c\r\n0 0 0 Black\r\n200 100 51\r\n10 255 30\r\n", three},
        {"byte order mark", "\xEF\xBB\xBFGIMP Palette\n0 0 0\n200 100 51\n10 255 30\n", three},
    };
    for (const GoodFile& file : files) {
        const Palette palette = ParseGimpPalette(file.text);
        EXPECT_EQ(palette, SpreadByTheWords(file.colours)) << file.name;
        // The ends are the first and last colours themselves.
        EXPECT_EQ((Colour{palette[0], palette[1], palette[2]}), file.colours.front()) << file.name;
        EXPECT_EQ((Colour{palette[765], palette[766], palette[767]}), file.colours.back()) << file.name;
    }

    // With two colours p = i/255, so each channel is 255 * i/255 = i exactly, giving a grey ramp.
    const Palette blackAndWhite = ParseGimpPalette("GIMP Palette\n0 0 0 black\n255 255 255 white\n");
    for (int i = 0; i < 256; ++i)
        ASSERT_EQ((Colour{blackAndWhite[3 * i], blackAndWhite[3 * i + 1], blackAndWhite[3 * i + 2]}),
                  (Colour{i, i, i}));
    // p = 254/255: 199.2 down, 99.6 and 50.8 up; p = 256/255: 199.25 down,
    // 100.6 and 50.9 up.
    const Palette spread = ParseGimpPalette(files[2].text);
    // Entries 127 and 128 sit on either side of the middle colour, p just below and just above 1.
    EXPECT_EQ((Colour{spread[3 * 127], spread[3 * 127 + 1], spread[3 * 127 + 2]}), (Colour{199, 100, 51}));
    EXPECT_EQ((Colour{spread[3 * 128], spread[3 * 128 + 1], spread[3 * 128 + 2]}), (Colour{199, 101, 51}));
}

TEST(ParseGimpPalette, RefusesWhatIsNoPalette)
{
    const struct {
        const char* name;
        std::string text;
        Reason reason;
        int line;
    } files[] = {
        {"empty", "", Reason::NoHeader, 1},
        {"no header", "0 0 0\n255 255 255\n", Reason::NoHeader, 1},
        {"header in other case", "GIMP palette\n0 0 0\n255 255 255\n", Reason::NoHeader, 1},
        {"no colour", "GIMP Palette\nName: x\n# nothing\n", Reason::TooFewColours, 0},
        {"one colour", "GIMP Palette\n1 2 3\n", Reason::TooFewColours, 0},
        {"257 colours", "GIMP Palette\n#\n" + ColourLines(SomeColours(257)), Reason::TooManyColours, 259},
        {"256", "GIMP Palette\n0 0 0\n0 256 0\n", Reason::OutOfRange, 3},
        {"-1", "GIMP Palette\n0 0 0\n0 0 -1\n", Reason::OutOfRange, 3},
        {"beyond any integer", "GIMP Palette\n0 0 0\n99999999999999999999999 0 0\n", Reason::OutOfRange, 3},
        {"two values", "GIMP Palette\n0 0 0\n1 2\n", Reason::BadLine, 3},
        {"commas", "GIMP Palette\n0,0,0\n1,2,3\n", Reason::BadLine, 2},
        {"a word", "GIMP Palette\nred 0 0\n", Reason::BadLine, 2},
        {"a fraction", "GIMP Palette\n0 0 0\n0.5 0 0\n", Reason::BadLine, 3},
    };
    for (const auto& file : files) {
        // The parse must throw. If it returns, the case was wrongly accepted.
        try {
            ParseGimpPalette(file.text);
            ADD_FAILURE() << file.name << " was taken";
        } catch (const PaletteFileError& error) {
            EXPECT_EQ(error.reason(), file.reason) << file.name << ": " << error.what();
            EXPECT_EQ(error.line(), file.line) << file.name << ": " << error.what();
        }
    }
}

// The message quotes the line whole: a NUL would end it early, and other
// control bytes or bytes that are no UTF-8 would garble the terminal.
TEST(ParseGimpPalette, QuotesABadLineWithItsUnprintableBytesEscaped)
{
    // The NUL case is built with an explicit length of 12 so the string keeps its NUL byte. A
    // backslash is doubled so that a literal "\x00" in the file cannot be mistaken for an escaped
    // byte. Tabs and valid UTF-8 stay as they are.
    const struct {
        const char* name;
        std::string line;
        std::string quoted;
    } lines[] = {
        {"NUL", std::string("1 2\0 3 after", 12), "'1 2\\x00 3 after'"},
        {"escape sequence", "1 \x1b[2J 3", "'1 \\x1b[2J 3'"},
        {"carriage return inside", "1 2\r3 x", "'1 2\\x0d3 x'"},
        {"delete", "1 2 \x7f", "'1 2 \\x7f'"},
        {"Latin-1", "1 2 gr\xfcn", "'1 2 gr\\xfcn'"},
        {"backslash", "1 2 \\x00", "'1 2 \\\\x00'"},
        {"UTF-8 and tabs kept", "1\t2\tgr\xc3\xbcn", "'1\t2\tgr\xc3\xbcn'"},
    };
    for (const auto& c : lines) {
        try {
            ParseGimpPalette("GIMP Palette\n0 0 0\n" + c.line + "\n");
            ADD_FAILURE() << c.name << " was taken";
        } catch (const PaletteFileError& error) {
            EXPECT_EQ(error.what(), "line 3 is no colour 'R G B': " + c.quoted) << c.name;
        }
    }
}
// The name is the last part of the path with a .gpl extension dropped in any case, and a line
// break in it becomes a space, so the name takes a single line. The palette's columns are written
// as 16.
TEST(GimpPaletteText, NamesThePaletteOnOneLine)
{
    EXPECT_TRUE(GimpPaletteText(Palette{}, "topo").starts_with("GIMP Palette\nName: topo\nColumns: 16\n"));
    EXPECT_TRUE(GimpPaletteText(Palette{}, "folder/My Colours.GPL").starts_with("GIMP Palette\nName: My Colours\n"));
    EXPECT_TRUE(GimpPaletteText(Palette{}, "two\nlines.gpl").starts_with("GIMP Palette\nName: two lines\n"));
}

TEST(ReadGimpPalette, NamesTheFileInItsMessagesAndRefusesWhatIsNoFile)
{
    const testing_support::ScratchDirectory scratch{"gimp-palette-test"};
    const std::string bad = scratch.file("bad.gpl");
    std::ofstream(bad) << "GIMP Palette\n0 0 0\n";
    const std::string large = scratch.file("large.gpl");
    // A valid palette followed by a megabyte of '#' is one long comment line, so its refusal comes
    // from the file's size, not its content.
    std::ofstream(large) << "GIMP Palette\n0 0 0\n255 255 255\n" << std::string(1 << 20, '#');
    // Opening a pipe would wait for a writer for good.
    const std::string pipe = scratch.file("pipe.gpl");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    // An error code of 0 means the file is refused without a system error. That applies to the bad
    // content, and to the pipe and /dev/zero, which are not regular files and which /dev/zero
    // would otherwise feed forever. Every message must contain the path.
    const struct {
        std::string path;
        Reason reason;
        int errorCode;
    } cases[] = {
        {bad, Reason::TooFewColours, 0},
        {scratch.file("missing.gpl"), Reason::Unreadable, ENOENT},
        {scratch.path().string(), Reason::Unreadable, EISDIR},
        {large, Reason::Unreadable, EFBIG},
        {pipe, Reason::Unreadable, 0},
        {"/dev/zero", Reason::Unreadable, 0},
    };
    for (const auto& c : cases) {
        try {
            ReadGimpPalette(c.path);
            ADD_FAILURE() << c.path << " was read";
        } catch (const PaletteFileError& error) {
            EXPECT_EQ(error.reason(), c.reason) << error.what();
            EXPECT_EQ(error.errorCode(), c.errorCode) << error.what();
            EXPECT_NE(std::string(error.what()).find(c.path), std::string::npos) << error.what();
        }
    }
}

// A bare ".gpl" counts as a name, "gpl" without the dot does not, and the extension must come
// last.
TEST(NamesPaletteFile, IsTheExtensionInAnyCase)
{
    EXPECT_TRUE(NamesPaletteFile("a.gpl"));
    EXPECT_TRUE(NamesPaletteFile("dir/Mine.GPL"));
    EXPECT_TRUE(NamesPaletteFile(".gpl"));
    EXPECT_FALSE(NamesPaletteFile("gpl"));
    EXPECT_FALSE(NamesPaletteFile("topo"));
    EXPECT_FALSE(NamesPaletteFile("a.gpl.png"));
}

} // namespace
} // namespace fluxel
