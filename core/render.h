#pragma once

#include "colour_rows.h"
#include "height_map.h"
#include "palettes.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fluxel {

// Which palette entry each map value shows.
using IndexTable = std::array<std::uint8_t, 256>;

// A still picture: value v shows entry v.
IndexTable StaticIndexTable();

// Each value's pixel as three bytes in a little-endian 32-bit word, so that
// colouring is a table lookup a pixel.
enum class ChannelOrder { BlueGreenRed, RedGreenBlue };
PackedPixels PackPixels(const Palette& palette, const IndexTable& indexOfValue, ChannelOrder order);

// Colours map values into pixels of four bytes: blue, green, red and 255
// (the layout of Qt's 32-bit RGB images, which draw without conversion).
RowColourer ImageColourer(const Palette& palette, const IndexTable& indexOfValue);

// A rectangle of the map, in map cells.
struct MapRegion {
    int Left = 0;
    int Top = 0;
    int Width = 0;
    int Height = 0;
};

// Which threads colour a region. The pool colours a large picture soonest;
// the calling thread alone costs least processor time, as the ticks of a
// rotation want, each due only every 20 ms: spread over the cores, a 4K
// tick costs the window more than its X server spends drawing it.
enum class ColourThreads { Pool, Caller };

// Colours the region's cells into rows of pixels of that layout that
// lie stride bytes apart, the region's top-left pixel at pixels. With the
// pool, large regions are shared out over it.
void ColourRegion(const HeightMap& map, const RowColourer& colourer, MapRegion region, std::uint8_t* pixels,
                  std::size_t stride, ColourThreads threads = ColourThreads::Pool);

} // namespace fluxel
