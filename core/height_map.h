#pragma once

#include "large_buffer.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace fluxel {

// One byte per pixel of the picture, row 0 at the top. 0 means "never
// written"; the generator writes 1..255.
struct HeightMap {
    int Width = 0;
    int Height = 0;
    // Zero, and untouched until written: the generator's threads touch
    // their own rows first.
    ZeroedBytes Cells;

    HeightMap() = default;
    HeightMap(int width, int height)
        : Width(width), Height(height), Cells(std::size_t(width) * std::size_t(height))
    {
    }

    std::uint8_t& at(int x, int y) { return Cells[std::size_t(y) * std::size_t(Width) + std::size_t(x)]; }
    std::uint8_t at(int x, int y) const { return Cells[std::size_t(y) * std::size_t(Width) + std::size_t(x)]; }
    const std::uint8_t* row(int y) const { return Cells.data() + std::size_t(y) * std::size_t(Width); }
};

// Makes map ready for a new picture of width x height as a new map would
// be: the same map where it has that size already, saving its allocation
// and first touch, zeroed again only where the generator leaves cells
// unwritten (a picture one pixel wide); else a new one, the old one given
// back first, so that the two never need memory together.
inline void PrepareMap(HeightMap& map, int width, int height)
{
    if (map.Width == width && map.Height == height) {
        if (width == 1)
            std::fill(map.Cells.begin(), map.Cells.end(), std::uint8_t{0});
        return;
    }
    map = HeightMap();
    map = HeightMap(width, height);
}

} // namespace fluxel
