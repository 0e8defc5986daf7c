/*
 * Tests the colouring of height maps into images of four bytes a pixel, run once on each SIMD
 * target through ForEachSimdTarget. Each pixel holds blue, green and red from the palette, then an
 * opaque fourth byte. DistinctPalette makes every channel reveal which palette entry a pixel came
 * from, so each check works the expected entry back from the map. The tests cover static
 * rendering, rendering through an index table that remaps values before the palette lookup, and
 * ColourRegion writing part of a map into rows of another width, both in bands on the pool and on
 * the calling thread.
 */
#include "image_render.h"
#include "render.h"
#include "simd_targets.h"

#include <gtest/gtest.h>

namespace fluxel {
namespace {

// Entry i = (i, 255 - i, i / 2): every channel tells which entry it came from.
Palette DistinctPalette()
{
    // Entry i sits at bytes 3i to 3i + 2 as red, green and blue; entry 10, for example, is (10,
    // 245, 5).
    Palette palette;
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = std::uint8_t(i);
        palette[3 * i + 1] = std::uint8_t(255 - i);
        palette[3 * i + 2] = std::uint8_t(i / 2);
    }
    return palette;
}

TEST(CreateImage, IsWhiteWithFourBytesAPixel)
{
    const Image image = CreateImage(3, 2);
    // Three pixels of four bytes make a 12-byte row, and two rows give 24 bytes, all 255.
    EXPECT_EQ(image.stride(), 12u);
    EXPECT_EQ(image.Bytes, std::vector<std::uint8_t>(24, 255));
}

TEST(RenderStatic, WritesBlueGreenRedOfEntryVAndAnOpaqueFourthByte)
{
    ForEachSimdTarget([] {
        HeightMap map(3, 2);
        // The cell values include both ends, 0 and 255, besides middle values.
        map.Cells = {0, 1, 255, 128, 7, 64};
        Image image = CreateImage(3, 2);
        const Palette palette = DistinctPalette();
        RenderStatic(map, palette, image);
        for (int y = 0; y < 2; ++y) {
            for (int x = 0; x < 3; ++x) {
                const int v = map.at(x, y);
                const std::uint8_t* pixel = image.row(y) + 4 * x;
                // The bytes run blue, green, red and then the fourth byte, so cell 7 gives (3,
                // 248, 7, 255).
                EXPECT_EQ(pixel[0], v / 2) << x << "," << y;
                EXPECT_EQ(pixel[1], 255 - v) << x << "," << y;
                EXPECT_EQ(pixel[2], v) << x << "," << y;
                EXPECT_EQ(pixel[3], 255) << x << "," << y;
            }
        }
    });
}

TEST(RenderThroughIndexTable, LargePicturesAreColouredPixelForPixel)
{
    ForEachSimdTarget([] {
        // Large enough to be coloured in two bands on two threads, with an odd
        // height.
        HeightMap map(1203, 1001);
        for (std::size_t i = 0; i < map.Cells.size(); ++i)
            map.Cells[i] = std::uint8_t(i * 2654435761u >> 13);
        IndexTable shown;
        for (int v = 0; v < 256; ++v)
            shown[std::size_t(v)] = std::uint8_t(255 - v);
        const Palette palette = DistinctPalette();
        Image image = CreateImage(map.Width, map.Height);
        RenderThroughIndexTable(map, palette, shown, image);
        std::size_t wrong = 0;
        for (int y = 0; y < map.Height; ++y) {
            for (int x = 0; x < map.Width; ++x) {
                const int entry = 255 - map.at(x, y);
                const std::uint8_t* pixel = image.row(y) + 4 * x;
                // Mismatches are counted instead of asserted one by one, so about 1.2 million
                // pixels give a single expectation.
                wrong += pixel[0] != entry / 2 || pixel[1] != 255 - entry || pixel[2] != entry || pixel[3] != 255;
            }
        }
        EXPECT_EQ(wrong, 0u);
    });
}

// The pool's bands and the calling thread's rows make the same pixels.
TEST(ColourRegion, ThePoolAndTheCallingThreadColourAlike)
{
    HeightMap map(1203, 1001);
    for (std::size_t i = 0; i < map.Cells.size(); ++i)
        map.Cells[i] = std::uint8_t(i * 2654435761u >> 13);
    // Both calls share the same colourer, so only the threading differs between the two images.
    const RowColourer colourer = ImageColourer(DistinctPalette(), StaticIndexTable());
    Image pooled = CreateImage(map.Width, map.Height), alone = CreateImage(map.Width, map.Height);
    const MapRegion whole{0, 0, map.Width, map.Height};
    ColourRegion(map, colourer, whole, pooled.Bytes.data(), pooled.stride(), ColourThreads::Pool);
    ColourRegion(map, colourer, whole, alone.Bytes.data(), alone.stride(), ColourThreads::Caller);
    EXPECT_EQ(pooled.Bytes, alone.Bytes);
    // Rules out both calls leaving the white image untouched, which would let the equality above
    // pass trivially.
    EXPECT_NE(alone.Bytes, CreateImage(map.Width, map.Height).Bytes);
}

// A region lands at its place among rows of another width, and nothing
// around it is touched.
TEST(ColourRegion, ColoursOnlyTheRegionIntoStridedRows)
{
    ForEachSimdTarget([] {
        HeightMap map(7, 5);
        for (std::size_t i = 0; i < map.Cells.size(); ++i)
            map.Cells[i] = std::uint8_t(10 * i + 1);
        const Palette palette = DistinctPalette();
        // The region starts at map column 2 and row 1 and is 4 cells wide; the buffer is 9 pixels
        // wide and 4 rows high.
        const MapRegion region{2, 1, 4, 3};
        const std::size_t stride = 4 * 9;
        // Filling with 7 makes any byte the colouring did not touch easy to recognise.
        std::vector<std::uint8_t> pixels(stride * 4, 7);
        // Offsetting by one stride and one pixel puts the region's top-left cell at buffer row 1,
        // column 1.
        ColourRegion(map, ImageColourer(palette, StaticIndexTable()), region, pixels.data() + stride + 4, stride);
        for (int row = 0; row < 4; ++row)
            for (int column = 0; column < 9; ++column) {
                const std::uint8_t* pixel = pixels.data() + std::size_t(row) * stride + 4 * std::size_t(column);
                // Buffer column 1 is map x = Left, so row 2, column 3 reads map cell (4, 2).
                const int x = region.Left + column - 1, y = region.Top + row - 1;
                // Row 0, column 0 and columns 5 to 8 lie outside the region and must still hold 7.
                const bool inside = row >= 1 && column >= 1 && column <= region.Width;
                const int v = inside ? map.at(x, y) : -1;
                // Red must equal the cell value here, which makes the expected entry the cell's
                // own value.
                EXPECT_EQ(pixel[2], inside ? v : 7) << row << "," << column;
                EXPECT_EQ(pixel[3], inside ? 255 : 7) << row << "," << column;
            }
    });
}

} // namespace
} // namespace fluxel
