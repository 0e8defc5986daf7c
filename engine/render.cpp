#include "render.h"

#include "helper_thread.h"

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

namespace {

// Each value's pixel packed little-endian as blue, green, red, so one 4-byte
// store writes a pixel; the next pixel overwrites the spare byte.
using PackedPixels = std::array<std::uint32_t, 256>;

struct RowBand {
    const HeightMap* map;
    const PackedPixels* packed;
    Image* image;
    int begin, end;

    static void Colour(void* context)
    {
        const auto& band = *static_cast<const RowBand*>(context);
        const PackedPixels& packed = *band.packed;
        const int last = band.image->Width - 1;
        for (int y = band.begin; y < band.end; ++y) {
            const std::uint8_t* values = band.map->row(y);
            std::uint8_t* pixels = band.image->row(y);
            for (int x = 0; x < last; ++x)
                std::memcpy(pixels + 3 * std::size_t(x), &packed[values[x]], 4);
            // The last pixel of a row must not spill into the padding or
            // the next row.
            std::memcpy(pixels + 3 * std::size_t(last), &packed[values[last]], 3);
        }
    }
};

// From this many pixels on, the upper rows are coloured on the helper
// thread while the caller colours the lower ones.
constexpr long long kSharedFromPixels = 1 << 20;

} // namespace

void RenderThroughIndexTable(const HeightMap& map, const Palette& palette, const IndexTable& indexOfValue,
                             Image& image)
{
    static_assert(std::endian::native == std::endian::little);
    PackedPixels packed;
    for (std::size_t v = 0; v < 256; ++v) {
        const std::uint8_t* entry = &palette[3 * std::size_t(indexOfValue[v])];
        packed[v] = std::uint32_t(entry[2]) | std::uint32_t(entry[1]) << 8 | std::uint32_t(entry[0]) << 16;
    }
    if (image.Width == 0 || image.Height == 0)
        return;

    HelperThread* helper = HelperThread::Shared();
    const int half = image.Height / 2;
    RowBand upper{&map, &packed, &image, 0, half}, lower{&map, &packed, &image, half, image.Height};
    if (helper && (long long)(image.Width) * image.Height >= kSharedFromPixels &&
        helper->TryStart(RowBand::Colour, &upper)) {
        RowBand::Colour(&lower);
        helper->Wait();
    } else {
        RowBand::Colour(&upper);
        RowBand::Colour(&lower);
    }
}

} // namespace fluxel
