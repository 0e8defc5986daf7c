#pragma once

#include "colour_rows.h"
#include "palettes.h"
#include "render.h"

#include <cstdint>
#include <optional>
#include <string>

namespace fluxel {

// How an X server stores a pixel of a TrueColor visual in a ZPixmap image.
struct PixelFormat {
    std::uint32_t RedMask = 0;
    std::uint32_t GreenMask = 0;
    std::uint32_t BlueMask = 0;
    int BytesPerPixel = 4; // 3 or 4
    bool MostSignificantByteFirst = false;
    // 32 where the bits no channel uses are alpha; a 24-bit visual's server
    // ignores them.
    int Depth = 32;
};

// Why the saver cannot draw pixels of this format (each channel must be 8
// bits of a 3- or 4-byte pixel); nothing when it can.
std::optional<std::string> UnsupportedReason(const PixelFormat& format);

// Whether the format's pixels have a fourth byte in memory that the server
// ignores (a 24-bit visual in 4-byte pixels, low byte first, as PCs have
// it): there each pixel can carry its map value, for RowColourer::recolour.
bool CarriesMapValues(const PixelFormat& format);

// The pixel of this colour in the format, as a word whose low bytes come
// first in memory; it carries value where the format carries map values,
// and has the bits no channel uses set otherwise.
std::uint32_t PackedPixel(std::uint8_t red, std::uint8_t green, std::uint8_t blue, const PixelFormat& format,
                          std::uint8_t value = 0);

// Colours map values into pixels of the format: value v shows palette entry
// indexOfValue[v]. The bits no channel uses hold the value where the format
// carries map values, and are set otherwise (the alpha of a 32-bit visual),
// so the pixels are opaque.
RowColourer PixelColourer(const Palette& palette, const IndexTable& indexOfValue, const PixelFormat& format);

} // namespace fluxel
