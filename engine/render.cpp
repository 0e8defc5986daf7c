#include "render.h"

#include "helper_thread.h"
#include "large_buffer.h"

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

Image CreateImage(int width, int height, int bytesPerPixel)
{
    Image image;
    image.Width = width;
    image.Height = height;
    image.BytesPerPixel = bytesPerPixel;
    image.Stride = (std::size_t(width) * std::size_t(bytesPerPixel) + 3) & ~std::size_t{3};
    image.Bytes = LargeBuffer(image.Stride * std::size_t(height), 255);
    return image;
}

void RenderStatic(const HeightMap& map, const Palette& palette, Image& image)
{
    RenderThroughIndexTable(map, palette, StaticIndexTable(), image);
}

PackedPixels PackPixels(const Palette& palette, const IndexTable& indexOfValue, ChannelOrder order)
{
    static_assert(std::endian::native == std::endian::little);
    const int first = order == ChannelOrder::BlueGreenRed ? 2 : 0;
    PackedPixels packed;
    for (std::size_t v = 0; v < 256; ++v) {
        const std::uint8_t* entry = &palette[3 * std::size_t(indexOfValue[v])];
        packed[v] = std::uint32_t(entry[first]) | std::uint32_t(entry[1]) << 8 | std::uint32_t(entry[2 - first]) << 16;
    }
    return packed;
}

void ColourRow(const std::uint8_t* values, int width, const PackedPixels& packed, std::uint8_t* pixels)
{
    if (width == 0)
        return;
    // Four pixels at a time are twelve bytes: one 8-byte and one 4-byte store.
    int x = 0;
    for (; x + 4 < width; x += 4, pixels += 12) {
        std::uint32_t four;
        std::memcpy(&four, values + x, 4);
        const std::uint64_t first = packed[four & 255], second = packed[four >> 8 & 255];
        const std::uint64_t third = packed[four >> 16 & 255], fourth = packed[four >> 24];
        const std::uint64_t low = first | second << 24 | third << 48;
        const auto high = std::uint32_t(third >> 16 | fourth << 8);
        std::memcpy(pixels, &low, 8);
        std::memcpy(pixels + 8, &high, 4);
    }
    // The rest one 4-byte store a pixel, the next pixel overwriting the
    // spare byte; the last pixel must not spill past the row.
    const int last = width - 1;
    for (; x < last; ++x, pixels += 3)
        std::memcpy(pixels, &packed[values[x]], 4);
    std::memcpy(pixels, &packed[values[last]], 3);
}

namespace {

// Four bytes a pixel: one aligned store each, nothing to spill.
void ColourRowOfWords(const std::uint8_t* values, int width, const PackedPixels& packed, std::uint8_t* pixels)
{
    for (int x = 0; x < width; ++x)
        std::memcpy(pixels + 4 * std::size_t(x), &packed[values[x]], 4);
}

struct RowBand {
    const HeightMap* map;
    const PackedPixels* packed;
    Image* image;
    int begin, end;

    static void Colour(void* context)
    {
        const auto& band = *static_cast<const RowBand*>(context);
        const auto colourRow = band.image->BytesPerPixel == 4 ? ColourRowOfWords : ColourRow;
        for (int y = band.begin; y < band.end; ++y)
            colourRow(band.map->row(y), band.image->Width, *band.packed, band.image->row(y));
    }
};

// From this many pixels on, the upper rows are coloured on the helper
// thread while the caller colours the lower ones.
constexpr long long kSharedFromPixels = 1 << 20;

} // namespace

void RenderThroughIndexTable(const HeightMap& map, const Palette& palette, const IndexTable& indexOfValue,
                             Image& image)
{
    PackedPixels packed = PackPixels(palette, indexOfValue, ChannelOrder::BlueGreenRed);
    if (image.BytesPerPixel == 4)
        for (std::uint32_t& pixel : packed)
            pixel |= 0xFF000000u;
    const int half = image.Height / 2;
    RowBand upper{&map, &packed, &image, 0, half}, lower{&map, &packed, &image, half, image.Height};
    if ((long long)(image.Width) * image.Height >= kSharedFromPixels) {
        RunBesideCaller(RowBand::Colour, &upper, [&] { RowBand::Colour(&lower); });
    } else {
        RowBand::Colour(&upper);
        RowBand::Colour(&lower);
    }
}

} // namespace fluxel
