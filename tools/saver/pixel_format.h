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
};

// Why the saver cannot draw pixels of this format (each channel must be 8
// bits of a 3- or 4-byte pixel); nothing when it can.
std::optional<std::string> UnsupportedReason(const PixelFormat& format);

// Colours map values into pixels of the format: value v shows palette entry
// indexOfValue[v]. The bits no channel uses (the alpha of a 32-bit visual)
// are set, so the pixels are opaque.
RowColourer PixelColourer(const Palette& palette, const IndexTable& indexOfValue, const PixelFormat& format);

} // namespace fluxel
