/*
 * Colours a height map by looking each map value up in a table of 256 packed colours, which is
 * built from the palette through an index table mapping values to palette entries.
 * RenderThroughIndexTable splits the image into an upper and a lower band of rows and colours them
 * through one RowColourer. At 2^20 pixels or more the two bands run on two threads.
 */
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
    // Rows are padded to a multiple of four bytes: width 3 at 3 bytes per pixel gives 9 bytes,
    // rounded up to 12.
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
    // For BlueGreenRed, first is 2, so the palette entry's third byte goes in the lowest byte,
    // which comes first in memory on the little-endian layout the assertion demands.
    const int first = order == ChannelOrder::BlueGreenRed ? 2 : 0;
    PackedPixels packed;
    for (std::size_t v = 0; v < 256; ++v) {
        const std::uint8_t* entry = &palette[3 * std::size_t(indexOfValue[v])];
        packed[v] = std::uint32_t(entry[first]) | std::uint32_t(entry[1]) << 8 | std::uint32_t(entry[2 - first]) << 16;
    }
    return packed;
}

namespace {

// From this many pixels on, the upper rows are coloured on the helper
// thread while the caller colours the lower ones.
constexpr long long kSharedFromPixels = 1 << 20;

struct RowBand {
    const HeightMap* map;
    const RowColourer* colourer;
    Image* image;
    int begin, end;

    static void Colour(void* context)
    {
        const auto& band = *static_cast<const RowBand*>(context);
        for (int y = band.begin; y < band.end; ++y)
            band.colourer->colour(band.map->row(y), band.image->Width, band.image->row(y));
    }
};

} // namespace

void RenderThroughIndexTable(const HeightMap& map, const Palette& palette, const IndexTable& indexOfValue,
                             Image& image)
{
    PackedPixels packed = PackPixels(palette, indexOfValue, ChannelOrder::BlueGreenRed);
    // Four-byte pixels get an opaque top byte.
    if (image.BytesPerPixel == 4)
        for (std::uint32_t& pixel : packed)
            pixel |= 0xFF000000u;
    const RowColourer colourer(packed, image.BytesPerPixel);
    // Height 5 gives an upper band of rows 0 to 1 and a lower band of rows 2 to 4: the bands share
    // no rows, so the two threads never write the same memory.
    const int half = image.Height / 2;
    RowBand upper{&map, &colourer, &image, 0, half}, lower{&map, &colourer, &image, half, image.Height};
    if ((long long)(image.Width) * image.Height >= kSharedFromPixels) {
        RunBesideCaller([&] { RowBand::Colour(&upper); }, [&] { RowBand::Colour(&lower); });
    } else {
        RowBand::Colour(&upper);
        RowBand::Colour(&lower);
    }
}

} // namespace fluxel
