/*
 * Checks whether the saver can draw an X pixel format, and builds the packed pixel words it
 * writes. UnsupportedReason takes only 3- or 4-byte pixels whose three masks are non-overlapping
 * runs of 8 bits inside the pixel. PackedPixel shifts each channel to its mask's lowest bit, puts
 * the map value or the unused bits in the rest, and swaps bytes for a most-significant-first
 * server. PixelColourer turns the palette and index table into one such word for each of the 256
 * map values for RowColourer.
 */
#include "pixel_format.h"

#include <bit>

namespace fluxel {

namespace {

bool IsByteMask(std::uint32_t mask)
{
    // 0x00FF0000 shifted right by 16 is 0xFF; 0x00F0F000 also has 8 bits but shifts to 0xF0F. A
    // zero mask fails the count before the shift.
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
    // Any bit shared by two masks leaves a nonzero pairwise AND.
    if ((format.RedMask & format.GreenMask) | (format.RedMask & format.BlueMask) | (format.GreenMask & format.BlueMask))
        return "overlapping colour channels";
    return std::nullopt;
}

bool CarriesMapValues(const PixelFormat& format)
{
    return format.BytesPerPixel == 4 && format.Depth == 24 && !format.MostSignificantByteFirst &&
           ((format.RedMask | format.GreenMask | format.BlueMask) & 0xFF000000u) == 0;
}

std::uint32_t PackedPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, const PixelFormat& format,
                          std::uint8_t value)
{
    const int bits = 8 * format.BytesPerPixel;
    // The 32-bit case is spelled out because shifting 1u by 32 is undefined.
    const std::uint32_t used = bits == 32 ? 0xFFFFFFFFu : (1u << bits) - 1;
    const std::uint32_t unusedBits = used & ~(format.RedMask | format.GreenMask | format.BlueMask);
    std::uint32_t pixel = std::uint32_t(red) << std::countr_zero(format.RedMask) |
                          std::uint32_t(green) << std::countr_zero(format.GreenMask) |
                          std::uint32_t(blue) << std::countr_zero(format.BlueMask) |
                          (CarriesMapValues(format) ? std::uint32_t(value) << 24 : unusedBits);
    // RowColourer writes a packed word's low bytes first.
    if (format.MostSignificantByteFirst)
        pixel = __builtin_bswap32(pixel) >> (32 - bits);
    return pixel;
}

RowColourer PixelColourer(const Palette& palette, const IndexTable& indexOfValue, const PixelFormat& format)
{
    PackedPixels packed;
    for (std::size_t v = 0; v < 256; ++v) {
        const std::uint8_t* entry = &palette[3 * std::size_t(indexOfValue[v])];
        packed[v] = PackedPixel(entry[0], entry[1], entry[2], format, std::uint8_t(v));
    }
    return RowColourer(packed, format.BytesPerPixel);
}

} // namespace fluxel
