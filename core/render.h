#pragma once

#include "colour_rows.h"
#include "height_map.h"
#include "palettes.h"

#include <array>
#include <cstddef>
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

// Which palette entry each map value shows.
using IndexTable = std::array<std::uint8_t, 256>;

// A still picture: value v shows entry v.
IndexTable StaticIndexTable();

// A fresh image is white.
Image CreateImage(int width, int height);

// Each value's pixel as three bytes in a little-endian 32-bit word, so that
// colouring is a table lookup a pixel.
enum class ChannelOrder { BlueGreenRed, RedGreenBlue };
PackedPixels PackPixels(const Palette& palette, const IndexTable& indexOfValue, ChannelOrder order);

// Colours map values into pixels of the image's layout.
RowColourer ImageColourer(const Palette& palette, const IndexTable& indexOfValue);

// A rectangle of the map, in map cells.
struct MapRegion {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// Colours the region's cells into rows of pixels of the image's layout that
// lie stride bytes apart, the region's top-left pixel at pixels. Large
// regions share the work with the helper thread.
void ColourRegion(const HeightMap& map, const RowColourer& colourer, MapRegion region, std::uint8_t* pixels,
                  std::size_t stride);

// Pixel (x, y) takes palette entry indexOfValue[map[y][x]].
void RenderThroughIndexTable(const HeightMap& map, const Palette& palette, const IndexTable& indexOfValue,
                             Image& image);

// Pixel (x, y) takes palette entry map[y][x].
void RenderStatic(const HeightMap& map, const Palette& palette, Image& image);

} // namespace fluxel
