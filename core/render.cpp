#include "render.h"

#include "worker_pool.h"

#include <algorithm>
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

// Below this many pixels one thread colours fastest: waking the workers
// costs more than they save (fluxel_bench's ColourRegionBench: 512x512
// takes twice one thread's time on the pool, 1024x1024 breaks even).
constexpr long long kSharedFromPixels = 1 << 20;

// The rows a worker takes at a time: enough to pay for taking them, few
// enough that the threads finish together.
constexpr long long kPixelsATake = 1 << 15;

void ColourRows(const HeightMap& map, const RowColourer& colourer, MapRegion region, std::uint8_t* pixels,
                std::size_t stride)
{
    for (int y = 0; y < region.Height; ++y)
        colourer.colour(map.row(region.Top + y) + region.Left, region.Width, pixels + std::size_t(y) * stride);
}

} // namespace

void ColourRegion(const HeightMap& map, const RowColourer& colourer, MapRegion region, std::uint8_t* pixels,
                  std::size_t stride, ColourThreads threads)
{
    const long long pixelCount = (long long)(region.Width) * region.Height;
    if (threads == ColourThreads::Caller || pixelCount < kSharedFromPixels) {
        ColourRows(map, colourer, region, pixels, stride);
        return;
    }
    const int rowsATake = int(std::clamp<long long>(kPixelsATake / region.Width, 1, region.Height));
    const int takes = (region.Height + rowsATake - 1) / rowsATake;
    WorkerPool::instance().run(takes, [&](int take) {
        const int top = take * rowsATake;
        const MapRegion rows{region.Left, region.Top + top, region.Width, std::min(rowsATake, region.Height - top)};
        ColourRows(map, colourer, rows, pixels + std::size_t(top) * stride, stride);
    });
}

} // namespace fluxel
