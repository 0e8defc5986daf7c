#include "pixel_format.h"

#include <bit>

namespace fluxel {

namespace {

bool IsByteMask(std::uint32_t mask)
{
    return std::popcount(mask) == 8 && (mask >> std::countr_zero(mask)) == 0xFF;
}

} // namespace

std::optional<std::string> UnsupportedReason(const PixelFormat& format)
{
    if (format.BytesPerPixel != 3 && format.BytesPerPixel != 4)
        return "pixels of " + std::to_string(8 * format.BytesPerPixel) + " bits";
    const std::uint32_t used = format.BytesPerPixel == 4 ? 0xFFFFFFFFu : 0xFFFFFFu;
    const std::uint32_t masks[] = {format.RedMask, format.GreenMask, format.BlueMask};
    for (std::uint32_t mask : masks) {
        if (!IsByteMask(mask) || (mask & ~used) != 0)
            return "colour channels other than 8 bits each";
    }
    if ((format.RedMask & format.GreenMask) | (format.RedMask & format.BlueMask) | (format.GreenMask & format.BlueMask))
        return "overlapping colour channels";
    return std::nullopt;
}

bool CarriesMapValues(const PixelFormat& format)
{
    return format.BytesPerPixel == 4 && format.Depth == 24 && !format.MostSignificantByteFirst &&
           ((format.RedMask | format.GreenMask | format.BlueMask) & 0xFF000000u) == 0;
}

RowColourer PixelColourer(const Palette& palette, const IndexTable& indexOfValue, const PixelFormat& format)
{
    const int bits = 8 * format.BytesPerPixel;
    const std::uint32_t used = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    const std::uint32_t unusedBits = used & ~(format.RedMask | format.GreenMask | format.BlueMask);
    const bool carriesValues = CarriesMapValues(format);
    PackedPixels packed;
    for (std::size_t v = 0; v < 256; ++v) {
        const std::uint8_t* entry = &palette[3 * std::size_t(indexOfValue[v])];
        std::uint32_t pixel = std::uint32_t(entry[0]) << std::countr_zero(format.RedMask) |
                              std::uint32_t(entry[1]) << std::countr_zero(format.GreenMask) |
                              std::uint32_t(entry[2]) << std::countr_zero(format.BlueMask) |
                              (carriesValues ? std::uint32_t(v) << 24 : unusedBits);
        // RowColourer writes a packed word's low bytes first.
        if (format.MostSignificantByteFirst)
            pixel = __builtin_bswap32(pixel) >> (32 - bits);
        packed[v] = pixel;
    }
    return RowColourer(packed, format.BytesPerPixel);
}

} // namespace fluxel
