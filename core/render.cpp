#include "render.h"

#include "helper_thread.h"

#include <bit>
#include <numeric>

namespace fluxel {

IndexTable StaticIndexTable()
{
    IndexTable table;
    std::iota(table.begin(), table.end(), 0);
    return table;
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

RowColourer ImageColourer(const Palette& palette, const IndexTable& indexOfValue)
{
    PackedPixels packed = PackPixels(palette, indexOfValue, ChannelOrder::BlueGreenRed);
    for (std::uint32_t& pixel : packed)
        pixel |= 0xFF000000u;
    return RowColourer(packed, 4);
}

namespace {

// From this many pixels on, the upper rows are coloured on the helper
// thread while the caller colours the lower ones.
constexpr long long kSharedFromPixels = 1 << 20;

void ColourRows(const HeightMap& map, const RowColourer& colourer, MapRegion region, std::uint8_t* pixels,
                std::size_t stride)
{
    for (int y = 0; y < region.Height; ++y)
        colourer.colour(map.row(region.Top + y) + region.Left, region.Width, pixels + std::size_t(y) * stride);
}

} // namespace

void ColourRegion(const HeightMap& map, const RowColourer& colourer, MapRegion region, std::uint8_t* pixels,
                  std::size_t stride)
{
    if ((long long)(region.Width) * region.Height < kSharedFromPixels) {
        ColourRows(map, colourer, region, pixels, stride);
        return;
    }
    const int half = region.Height / 2;
    const MapRegion upper{region.Left, region.Top, region.Width, half};
    const MapRegion lower{region.Left, region.Top + half, region.Width, region.Height - half};
    RunBesideCaller([&] { ColourRows(map, colourer, upper, pixels, stride); },
                    [&] { ColourRows(map, colourer, lower, pixels + std::size_t(half) * stride, stride); });
}

} // namespace fluxel
