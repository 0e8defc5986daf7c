/*
 * Checks that PixelColourer writes each map value's palette colour into pixel bytes laid out as a
 * PixelFormat describes, and that UnsupportedReason and CarriesMapValues accept and refuse the
 * right formats. Each colouring test runs its body once for every SIMD target that
 * ForEachSimdTarget selects, so each code path must give the same bytes. FirstPixel colours a
 * one-pixel row through an index table. The other tests compare whole rows with
 * RenderThroughIndexTable, or recolour pixels that already hold map values.
 */
#include "pixel_format.h"

#include "image_render.h"
#include "rotation.h"
#include "simd_targets.h"

#include <gtest/gtest.h>

#include <vector>

namespace fluxel {
namespace {

// Fills byte i with i * 37 + 11, cut to 8 bits, so byte 0 is 11 and byte 1 is 48. Neighbouring
// bytes differ by 37 modulo 256, so a pixel with two channels swapped cannot match the expected
// bytes by chance.
Palette TestPalette()
{
    Palette palette;
    for (std::size_t i = 0; i < palette.size(); ++i)
        palette[i] = std::uint8_t(i * 37 + 11);
    return palette;
}

// The pixel bytes of map value 0, whose entry the index table picks.
std::vector<std::uint8_t> FirstPixel(const PixelFormat& format, const IndexTable& table)
{
    const std::uint8_t values[] = {0};
    // The buffer is exactly one pixel wide, so a colourer that wrote more than BytesPerPixel bytes
    // would go past its end.
    std::vector<std::uint8_t> pixel(std::size_t(format.BytesPerPixel));
    // Colours a row of length 1 holding the single value 0.
    PixelColourer(TestPalette(), table, format).colour(values, 1, pixel.data());
    return pixel;
}

TEST(PixelFormat, PlacesEachChannelWhereTheMasksAndByteOrderSay)
{
    ForEachSimdTarget([] {
        IndexTable table{};
        table[0] = 5; // red 0x..., green, blue of entry 5
        const Palette palette = TestPalette();
        // Entry 5 is the RGB triple at bytes 3 * 5 = 15, 16 and 17, which is why table[0] = 5
        // above picks these bytes.
        const std::uint8_t r = palette[15], g = palette[16], b = palette[17];
        struct Case {
            PixelFormat Format;
            std::vector<std::uint8_t> Bytes;
        };
        // Each expected order follows from storing the masked 32-bit value. Red 0xFF0000 stored
        // low byte first puts blue at byte 0, green at 1, red at 2 and the spare byte at 3. The
        // same masks stored high byte first reverse that order. A red mask of 0xFF00 leaves the
        // low byte spare, so it comes first in memory. Three-byte pixels simply drop the spare
        // byte.
        const Case cases[] = {
            // The 24- and 32-bit visuals of Xvfb and of PC graphics: BGRX in memory, the spare byte opaque.
            {{0xFF0000, 0xFF00, 0xFF, 4, false}, {b, g, r, 0xFF}},
            {{0xFF0000, 0xFF00, 0xFF, 4, true}, {0xFF, r, g, b}},
            {{0xFF, 0xFF00, 0xFF0000, 4, false}, {r, g, b, 0xFF}},
            {{0xFF00, 0xFF0000, 0xFF000000, 4, false}, {0xFF, r, g, b}},
            {{0xFF0000, 0xFF00, 0xFF, 3, false}, {b, g, r}},
            {{0xFF0000, 0xFF00, 0xFF, 3, true}, {r, g, b}},
        };
        for (const Case& test : cases) {
            // A false result means the format is accepted.
            EXPECT_FALSE(UnsupportedReason(test.Format));
            // The failure message gives the red mask in hex, the width and the byte order, which
            // are enough to tell which case failed.
            EXPECT_EQ(FirstPixel(test.Format, table), test.Bytes)
                << std::hex << test.Format.RedMask << " " << test.Format.BytesPerPixel << " "
                << test.Format.MostSignificantByteFirst;
        }
    });
}

TEST(PixelFormat, CommonFormatGivesTheImageLayout)
{
    ForEachSimdTarget([] {
        // Dimensions are read back through map.Width and map.Height below, so the test does not
        // depend on their order here.
        HeightMap map(300, 7);
        // i * 13 + 1, cut to 8 bits, runs through many distinct values, including 0 when i * 13 +
        // 1 is a multiple of 256.
        for (std::size_t i = 0; i < map.Cells.size(); ++i)
            map.Cells[i] = std::uint8_t(i * 13 + 1);
        const Palette palette = TestPalette();
        // A cycled table rather than the identity, so a colourer that skipped the table would give
        // different bytes.
        const IndexTable table = CycledIndexTable(100);
        Image expected = CreateImage(map.Width, map.Height);
        RenderThroughIndexTable(map, palette, table, expected);

        Image drawn = CreateImage(map.Width, map.Height);
        // The low-byte-first BGRX format. Its bytes must equal the Image's own layout, compared
        // byte for byte below.
        const RowColourer colourer = PixelColourer(palette, table, {0xFF0000, 0xFF00, 0xFF, 4, false});
        for (int y = 0; y < map.Height; ++y)
            colourer.colour(map.row(y), map.Width, drawn.row(y));
        EXPECT_EQ(drawn.Bytes, expected.Bytes);
    });
}

// Only a 24-bit visual's spare fourth byte, low byte first, carries values.
TEST(PixelFormat, OnlyASpareFourthByteCarriesMapValues)
{
    // The sixth field is the depth. Depth 24 in a 4-byte pixel with the spare byte last in memory
    // is the one shape accepted, whichever way red and blue are placed.
    EXPECT_TRUE(CarriesMapValues({0xFF0000, 0xFF00, 0xFF, 4, false, 24}));
    EXPECT_TRUE(CarriesMapValues({0xFF, 0xFF00, 0xFF0000, 4, false, 24}));
    EXPECT_FALSE(CarriesMapValues({0xFF0000, 0xFF00, 0xFF, 4, false, 32})); // alpha
    EXPECT_FALSE(CarriesMapValues({0xFF0000, 0xFF00, 0xFF, 4, true, 24}));  // spare byte first in memory
    // Red at 0xFF00 makes the lowest byte the spare one, and low byte first puts it at the front
    // of the pixel.
    EXPECT_FALSE(CarriesMapValues({0xFF00, 0xFF0000, 0xFF000000, 4, false, 24}));
    // A 3-byte pixel has no spare byte to hold a value.
    EXPECT_FALSE(CarriesMapValues({0xFF0000, 0xFF00, 0xFF, 3, false, 24}));
}

// On a 24-bit visual each pixel carries its map value, and a later tick
// recoloured from the pixels alone shows that tick's colours.
TEST(PixelFormat, ATickRecolouredFromThePixelsShowsItsColours)
{
    ForEachSimdTarget([] {
        HeightMap map(300, 7);
        for (std::size_t i = 0; i < map.Cells.size(); ++i)
            map.Cells[i] = std::uint8_t(i * 13 + 1);
        const Palette palette = TestPalette();
        const PixelFormat format{0xFF0000, 0xFF00, 0xFF, 4, false, 24};
        Image drawn = CreateImage(map.Width, map.Height);
        // The first pass writes static colours and stores each map value in the spare byte. The
        // second pass has no access to the map and must rebuild the cycled colours from those
        // stored bytes.
        const RowColourer still = PixelColourer(palette, StaticIndexTable(), format);
        const RowColourer later = PixelColourer(palette, CycledIndexTable(100), format);
        for (int y = 0; y < map.Height; ++y) {
            still.colour(map.row(y), map.Width, drawn.row(y));
            later.recolour(drawn.row(y), map.Width);
        }
        Image expected = CreateImage(map.Width, map.Height);
        RenderThroughIndexTable(map, palette, CycledIndexTable(100), expected);
        for (std::size_t i = 0; i < map.Cells.size(); ++i) {
            // Byte 3 of each pixel is the spare byte of this low-byte-first layout. It must hold
            // the cell's value, because that is what recolour reads.
            ASSERT_EQ(drawn.Bytes[4 * i + 3], map.Cells[i]) << "pixel " << i;
            // Copies the reference image's fourth byte in, so the comparison below checks only the
            // colour channels.
            drawn.Bytes[4 * i + 3] = expected.Bytes[4 * i + 3];
        }
        EXPECT_EQ(drawn.Bytes, expected.Bytes);
    });
}

TEST(PixelFormat, RefusesChannelsOtherThanWholeBytes)
{
    const PixelFormat wrong[] = {
        {0xF800, 0x7E0, 0x1F, 2, false},             // 16-bit
        {0x3FF00000, 0xFFC00, 0x3FF, 4, false},      // 30-bit
        {0xFF0000, 0xFF00, 0xFF, 2, false},          // too few bytes
        {0xFF000000, 0xFF0000, 0xFF00, 3, false},    // beyond the pixel
        {0xFF0000, 0xFF0000, 0xFF, 4, false},        // overlapping
        {0xF0F000, 0xFF00, 0xFF, 4, false},          // not contiguous
    };
    // A true result is a reason for refusal. The red mask printed in hex identifies the failing
    // case.
    for (const PixelFormat& format : wrong)
        EXPECT_TRUE(UnsupportedReason(format)) << std::hex << format.RedMask;
}

} // namespace
} // namespace fluxel
