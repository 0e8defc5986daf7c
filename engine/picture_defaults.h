#pragma once

#include <string_view>

namespace fluxel {

// The window's design picture area, which is also fluxel-render's default size.
inline constexpr int kDesignPictureWidth = 600;
inline constexpr int kDesignPictureHeight = 588;
// The window's control strip below the picture area.
inline constexpr int kControlStripHeight = 56;

inline constexpr std::string_view kDefaultPalette = "firestrm";
inline constexpr int kDefaultFactor = 1;

} // namespace fluxel
