#pragma once

// Whole pictures coloured into one image, for the tests and benchmarks:
// the programs colour rows as they write or paint them.

#include "height_map.h"
#include "palettes.h"
#include "render.h"

#include <cstdint>
#include <vector>

namespace fluxel {

// A picture of four bytes a pixel, rows top to bottom: pixel x at bytes 4x
// (blue), 4x + 1 (green), 4x + 2 (red) and 4x + 3 (255), the layout of Qt's
// 32-bit RGB images, which draw without conversion.
struct Image {
    int Width = 0;
    int Height = 0;
    std::vector<std::uint8_t> Bytes;

    std::size_t stride() const { return std::size_t(Width) * 4; }
    std::uint8_t* row(int y) { return Bytes.data() + std::size_t(y) * stride(); }
    const std::uint8_t* row(int y) const { return Bytes.data() + std::size_t(y) * stride(); }
};

// A fresh image is white.
Image CreateImage(int width, int height);

// Pixel (x, y) takes palette entry indexOfValue[map[y][x]].
void RenderThroughIndexTable(const HeightMap& map, const Palette& palette, const IndexTable& indexOfValue,
                             Image& image);

// Pixel (x, y) takes palette entry map[y][x].
void RenderStatic(const HeightMap& map, const Palette& palette, Image& image);

// Pixel (x, y) takes the entry CycledIndexTable(counter)[map[y][x]].
void RenderCycled(const HeightMap& map, const Palette& palette, std::int32_t counter, Image& image);

} // namespace fluxel
