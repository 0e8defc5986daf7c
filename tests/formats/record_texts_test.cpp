// How a recipe's values are written and read back, and the table of output
// formats.

#include "output_formats.h"
#include "record_texts.h"

#include <gtest/gtest.h>

namespace fluxel {
namespace {

TEST(SizeText, ReadsWhatItWritesAndNothingElse)
{
    EXPECT_EQ(SizeText(600, 588), "600x588");
    const auto size = ParseSizeText("1000000x1000");
    ASSERT_TRUE(size);
    EXPECT_EQ(size->Width, 1000000);
    EXPECT_EQ(size->Height, 1000);
    // Each text is refused: a missing or zero side, a sign, a capital X, spaces around it, a third
    // side, or a width too large for an integer.
    for (const char* text : {"", "x", "600", "600x", "x588", "0x5", "5x0", "-5x5", "5x-5", "5X5", " 5x5", "5x5 ",
                             "5x5x5", "+5x5", "99999999999999999999x1"})
        EXPECT_FALSE(ParseSizeText(text)) << text;
}

TEST(SizeText, LimitsAreTheLargestSidesAndPixelsTaken)
{
    // 1000000x1000 is 10^9 pixels and is taken, but one more row is refused. 1000001x1 has few
    // pixels and is still refused, so each side is checked on its own as well as the area.
    EXPECT_TRUE(WithinPictureLimits({1000000, 1000}));
    EXPECT_FALSE(WithinPictureLimits({1000000, 1001}));
    EXPECT_FALSE(WithinPictureLimits({1000001, 1}));
    EXPECT_FALSE(WithinPictureLimits({1, 1000001}));
    // 31622 squared is 999,950,884, just under 10^9.
    EXPECT_TRUE(WithinPictureLimits({31622, 31622}));
}

TEST(BakesText, ReadsWhatItWritesAndNothingElse)
{
    EXPECT_EQ(BakesText({0, 65280, 2147483647}), "0,65280,2147483647");
    EXPECT_EQ(ParseBakesText("0,65280,2147483647"), (std::vector<std::int32_t>{0, 65280, 2147483647}));
    EXPECT_EQ(ParseBakesText("7"), (std::vector<std::int32_t>{7}));
    // Refused: empty items, a minus sign, a space after the comma, and 2147483648, one past the
    // largest 32-bit integer.
    for (const char* text : {"", ",", "1,", ",1", "1,,2", "1,x", "-1", "2147483648", "1, 2"})
        EXPECT_FALSE(ParseBakesText(text)) << text;
}

TEST(OutputFormats, TheExtensionNamesTheFormatInAnyLetterCase)
{
    const struct {
        const char* path;
        std::optional<OutputFormat> format;
    } cases[] = {
        {"a.png", OutputFormat::Png},   {"A.PNG", OutputFormat::Png},     {"dir.x/b.ppm", OutputFormat::Ppm},
        {"c.pgm", OutputFormat::Pgm},   {"d.Html", OutputFormat::Html},   {"e.mp4", OutputFormat::Mp4},
        {"f.WebM", OutputFormat::WebM}, {".png", OutputFormat::Png},      {"g.png.txt", std::nullopt},
        {"png", std::nullopt},          {"dir.png/file", std::nullopt},   {"h.htm", std::nullopt},
        {"", std::nullopt},             {"i.GPL", OutputFormat::Gpl},
    };
    // Letter case is ignored, and only the text after the last dot of the file name counts. A dot
    // in a directory does not count, and a bare ".png" still names a format.
    for (const auto& c : cases)
        EXPECT_EQ(OutputFormatOf(c.path), c.format) << c.path;
    EXPECT_EQ(OutputFormatOf("a.WEBM", OutputKind::Animation), OutputFormat::WebM);
    // With a kind given, only that kind's extensions are taken: .webm is an animation, not a
    // picture.
    EXPECT_EQ(OutputFormatOf("a.webm", OutputKind::Picture), std::nullopt);
    EXPECT_EQ(OutputFormatOf("a.gpl", OutputKind::Palette), OutputFormat::Gpl);
    EXPECT_EQ(ExtensionList(), ".png, .ppm, .pgm, .html, .mp4, .webm or .gpl");
    EXPECT_EQ(ExtensionList(OutputKind::Picture), ".png, .ppm or .pgm");
    // The last two extensions are joined by the given word instead of "or".
    EXPECT_EQ(ExtensionList(OutputKind::Animation, "oder"), ".html, .mp4 oder .webm");
}

} // namespace
} // namespace fluxel
