/*
 * Colour cycling: nonzero map values are shifted by Counter within palette entries 1 to 255,
 * either through an index table at draw time or by rewriting the map's cells.
 */
#include "rotation.h"

namespace fluxel {

IndexTable CycledIndexTable(std::int32_t Counter)
{
    IndexTable table;
    table[0] = 1;
    // With Counter 1, value 255 shows (255 + 1) % 255 + 1 = 2.
    for (int v = 1; v < 256; ++v)
        table[std::size_t(v)] = std::uint8_t((std::int64_t{v} + Counter) % 255 + 1);
    return table;
}

void RenderCycled(const HeightMap& map, const Palette& palette, std::int32_t Counter, Image& image)
{
    RenderThroughIndexTable(map, palette, CycledIndexTable(Counter), image);
}

void BakeRotation(HeightMap& map, std::int32_t Counter)
{
    std::uint8_t baked[256];
    for (int v = 0; v < 256; ++v) {
        const auto value = std::uint8_t((std::int64_t{v} + Counter) % 256);
        // A shift landing on 0, such as 255 with Counter 1, becomes 1.
        baked[v] = value == 0 ? 1 : value;
    }
    for (std::uint8_t& cell : map.Cells)
        cell = baked[cell];
}

} // namespace fluxel
