#include "render.h"

#include <gtest/gtest.h>

namespace fluxel {
namespace {

// Entry i = (i, 255 - i, i / 2): every channel tells which entry it came from.
Palette DistinctPalette()
{
    Palette palette;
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
            const std::uint8_t* pixel = image.row(y) + 3 * x;
            EXPECT_EQ(pixel[0], v / 2) << x << "," << y;
            EXPECT_EQ(pixel[1], 255 - v) << x << "," << y;
            EXPECT_EQ(pixel[2], v) << x << "," << y;
        }
        for (int pad = 9; pad < 12; ++pad)
            EXPECT_EQ(image.row(y)[pad], 255);
    }
}

} // namespace
} // namespace fluxel
