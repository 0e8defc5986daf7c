#pragma once

#include <string_view>

namespace fluxel {

// The window's design picture area, which is also fluxel-render's default size.
inline constexpr int kDesignPictureWidth = 600;
inline constexpr int kDesignPictureHeight = 588;

inline constexpr std::string_view kDefaultPalette = "firestrm";
inline constexpr int kDefaultFactor = 1;

// Pictures above this many pixels are refused: their map and image would
// take several gigabytes.
inline constexpr long long kMaxPixels = 1'000'000'000;
// The side libpng reads by default, so that every picture saved opens
// again; far beyond any screen.
inline constexpr int kMaxSide = 1'000'000;

} // namespace fluxel
