#pragma once

#include "large_buffer.h"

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

} // namespace fluxel
