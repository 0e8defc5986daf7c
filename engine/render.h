#pragma once

#include "colour_rows.h"
#include "height_map.h"
#include "palettes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fluxel {

// A picture of n = 3 or 4 bytes a pixel, rows top to bottom: pixel x at
// bytes nx (blue), nx + 1 (green), nx + 2 (red), and with 4 bytes a fourth
// byte 255, the layout of Qt's 32-bit RGB images, which draw without
// conversion. Each row is padded to a multiple of 4 bytes.
struct Image {
    int Width = 0;
    int Height = 0;
    int BytesPerPixel = 3;
    std::size_t Stride = 0;
    std::vector<std::uint8_t> Bytes;

    std::uint8_t* row(int y) { return Bytes.data() + std::size_t(y) * Stride; }
    const std::uint8_t* row(int y) const { return Bytes.data() + std::size_t(y) * Stride; }
};

// Which palette entry each map value shows.
using IndexTable = std::array<std::uint8_t, 256>;

// A still picture: value v shows entry v.
IndexTable StaticIndexTable();

// A fresh image is white.
Image CreateImage(int width, int height, int bytesPerPixel = 3);

// Pixel (x, y) takes palette entry map[y][x].
void RenderStatic(const HeightMap& map, const Palette& palette, Image& image);

// Pixel (x, y) takes palette entry indexOfValue[map[y][x]].
void RenderThroughIndexTable(const HeightMap& map, const Palette& palette, const IndexTable& indexOfValue,
                             Image& image);

// Each value's pixel as three bytes in a little-endian 32-bit word, so that
// colouring is a table lookup a pixel.
enum class ChannelOrder { BlueGreenRed, RedGreenBlue };
PackedPixels PackPixels(const Palette& palette, const IndexTable& indexOfValue, ChannelOrder order);

} // namespace fluxel
