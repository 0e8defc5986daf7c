#include "render.h"

#include <bit>
#include <cstring>
#include <numeric>

namespace fluxel {

IndexTable StaticIndexTable()
{
    IndexTable table;
    std::iota(table.begin(), table.end(), 0);
    return table;
}

Image CreateImage(int width, int height)
{
    Image image;
    image.Width = width;
    image.Height = height;
    image.Stride = (std::size_t(width) * 3 + 3) & ~std::size_t{3};
    image.Bytes.assign(image.Stride * std::size_t(height), 255);
    return image;
}

void RenderStatic(const HeightMap& map, const Palette& palette, Image& image)
{
    RenderThroughIndexTable(map, palette, StaticIndexTable(), image);
}

void RenderThroughIndexTable(const HeightMap& map, const Palette& palette, const IndexTable& indexOfValue,
                             Image& image)
{
    static_assert(std::endian::native == std::endian::little);
    // Each value's pixel packed little-endian as blue, green, red, so one
    // 4-byte store writes a pixel; the next pixel overwrites the spare byte.
    std::uint32_t packed[256];
    for (std::size_t v = 0; v < 256; ++v) {
        const std::uint8_t* entry = &palette[3 * std::size_t(indexOfValue[v])];
        packed[v] = std::uint32_t(entry[2]) | std::uint32_t(entry[1]) << 8 | std::uint32_t(entry[0]) << 16;
    }
    if (image.Width == 0)
        return;
    const int last = image.Width - 1;
    for (int y = 0; y < image.Height; ++y) {
        const std::uint8_t* values = map.row(y);
        std::uint8_t* pixels = image.row(y);
        for (int x = 0; x < last; ++x)
            std::memcpy(pixels + 3 * std::size_t(x), &packed[values[x]], 4);
        // The last pixel of a row must not spill into the padding or the
        // next row.
        std::memcpy(pixels + 3 * std::size_t(last), &packed[values[last]], 3);
    }
}

} // namespace fluxel
