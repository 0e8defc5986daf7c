#include "colour_rows.h"

#include "simd_targets.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace fluxel {

namespace {

// Every byte of every word tells which value it belongs to.
PackedPixels DistinctWords()
{
    PackedPixels packed;
    for (std::uint32_t v = 0; v < 256; ++v)
        packed[v] = v | (255 - v) << 8 | (v * 7 & 255) << 16 | (v ^ 0x5A) << 24;
    return packed;
}

// The same with a fourth byte that never changes, as in opaque pixels.
PackedPixels OpaqueWords()
{
    PackedPixels packed = DistinctWords();
    for (std::uint32_t& word : packed)
        word |= 0xFF000000u;
    return packed;
}

TEST(RowColourer, WritesEachValuesBytesAndNothingBeyondTheRow)
{
    ForEachSimdTarget([] {
        // Around the kernels' blocks of 64 pixels, and a row holding every value.
        for (const PackedPixels& packed : {DistinctWords(), OpaqueWords()}) {
            for (int bytesPerPixel : {3, 4}) {
                const RowColourer colourer(packed, bytesPerPixel);
                for (int width : {0, 1, 2, 3, 4, 5, 8, 63, 64, 65, 127, 128, 129, 256, 301}) {
                    std::vector<std::uint8_t> values(static_cast<std::size_t>(width));
                    for (int x = 0; x < width; ++x)
                        values[std::size_t(x)] = std::uint8_t(x * 167 + 13);
                    const std::size_t rowBytes = std::size_t(width) * std::size_t(bytesPerPixel);
                    std::vector<std::uint8_t> pixels(rowBytes + 64, 0xEE);
                    colourer.colour(values.data(), width, pixels.data());

                    std::vector<std::uint8_t> expected(rowBytes + 64, 0xEE);
                    for (int x = 0; x < width; ++x)
                        std::memcpy(&expected[std::size_t(x * bytesPerPixel)], &packed[values[std::size_t(x)]],
                                    std::size_t(bytesPerPixel));
                    EXPECT_EQ(pixels, expected) << bytesPerPixel << " bytes a pixel, width " << width
                                                << ", fourth byte " << (packed[0] >> 24);
                }
            }
        }
    });
}

// Pixels coloured with words that carry their value in the fourth byte
// colour again from themselves as from the values, and not beyond the row.
TEST(RowColourer, RecoloursPixelsFromTheValuesTheyCarry)
{
    ForEachSimdTarget([] {
        PackedPixels first = DistinctWords(), next = OpaqueWords();
        for (std::uint32_t v = 0; v < 256; ++v) {
            first[v] = (first[v] & 0xFFFFFFu) | v << 24;
            next[v] = ((next[v] & 0xFFFFFFu) ^ 0x123456u) | v << 24;
        }
        const RowColourer firstColourer(first, 4), nextColourer(next, 4);
        for (int width : {0, 1, 2, 3, 15, 16, 17, 31, 32, 33, 63, 64, 65, 127, 128, 129, 301}) {
            std::vector<std::uint8_t> values(static_cast<std::size_t>(width));
            for (int x = 0; x < width; ++x)
                values[std::size_t(x)] = std::uint8_t(x * 167 + 13);
            const std::size_t rowBytes = 4 * std::size_t(width);
            std::vector<std::uint8_t> pixels(rowBytes + 64, 0xEE), expected(rowBytes + 64, 0xEE);
            firstColourer.colour(values.data(), width, pixels.data());
            nextColourer.recolour(pixels.data(), width);
            nextColourer.colour(values.data(), width, expected.data());
            EXPECT_EQ(pixels, expected) << "width " << width;
        }
    });
}

} // namespace
} // namespace fluxel
