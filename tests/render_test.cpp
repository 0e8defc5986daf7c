/*
 * Checks that CreateImage pads rows and fills them white, and that rendering writes each palette
 * entry's channels in blue, green, red order while leaving the row padding untouched. It also
 * colours a large map through an inverted index table and compares it with the expected colours
 * pixel for pixel.
 */
#include "render.h"

#include <gtest/gtest.h>

namespace fluxel {
namespace {

// Entry i = (i, 255 - i, i / 2): every channel tells which entry it came from.
Palette DistinctPalette()
{
    Palette palette;
    // For example, entry 7 is (7, 248, 3), so no two entries share a channel triple.
    for (int i = 0; i < 256; ++i) {
        palette[3 * i] = std::uint8_t(i);
        palette[3 * i + 1] = std::uint8_t(255 - i);
        palette[3 * i + 2] = std::uint8_t(i / 2);
    }
    return palette;
}

TEST(CreateImage, IsWhiteWithRowsPaddedToFourBytes)
{
    const Image image = CreateImage(3, 2);
    // Three pixels at three bytes each make 9, padded to 12. Two rows give 24 bytes, all 255.
    EXPECT_EQ(image.Stride, 12u);
    EXPECT_EQ(image.Bytes, std::vector<std::uint8_t>(24, 255));
    EXPECT_EQ(CreateImage(4, 1).Stride, 12u);
    EXPECT_EQ(CreateImage(5, 1).Stride, 16u);
}

TEST(RenderStatic, WritesBlueGreenRedOfEntryVAndLeavesThePadding)
{
    HeightMap map(3, 2);
    map.Cells = {0, 1, 255, 128, 7, 64};
    Image image = CreateImage(3, 2);
    const Palette palette = DistinctPalette();
    RenderStatic(map, palette, image);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 3; ++x) {
            const int v = map.at(x, y);
            // Expects the entry's channels reversed. For example, v = 7 gives bytes 3, 248 and 7.
            const std::uint8_t* pixel = image.row(y) + 3 * x;
            EXPECT_EQ(pixel[0], v / 2) << x << "," << y;
            EXPECT_EQ(pixel[1], 255 - v) << x << "," << y;
            EXPECT_EQ(pixel[2], v) << x << "," << y;
        }
        // Bytes 9 to 11 of each row are padding and must keep the white from CreateImage.
        for (int pad = 9; pad < 12; ++pad)
            EXPECT_EQ(image.row(y)[pad], 255);
    }
}

TEST(RenderThroughIndexTable, LargePicturesAreColouredPixelForPixel)
{
    // Large enough to be coloured in two bands on two threads, with an odd
    // height and padded rows.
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
            const std::uint8_t* pixel = image.row(y) + 3 * x;
            // Mismatches are counted, so a failure reports a single number instead of one message
            // per pixel.
            wrong += pixel[0] != entry / 2 || pixel[1] != 255 - entry || pixel[2] != entry;
        }
        // The byte just past the last pixel of each row is padding and must stay 255.
        wrong += image.row(y)[3 * map.Width] != 255;
    }
    EXPECT_EQ(wrong, 0u);
}

} // namespace
} // namespace fluxel
