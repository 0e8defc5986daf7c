#pragma once

// The pictures a loop's frames should show, worked out from the map on
// their own, and how near a decoded frame comes to them.

#include "generator.h"
#include "height_map.h"
#include "palettes.h"
#include "rotation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace fluxel::testing_support {

inline HeightMap Generated(int width, int height, std::int32_t factor, std::uint32_t seed,
                           const std::vector<std::int32_t>& bakes = {}, Tiling tiling = Tiling::Plain)
{
    HeightMap map(width, height);
    RandomSource random{seed};
    GenerateMap(map, random, factor, width < height, tiling);
    for (std::int32_t count : bakes)
        BakeRotation(map, count);
    return map;
}

// RGB of the picture at tick N >= 1, with the picture's last column and row
// repeated out to width x height.
inline std::vector<std::uint8_t> ExactFrame(const HeightMap& map, const std::string& paletteName, long long tick,
                                            int width, int height)
{
    Palette palette;
    LoadStoredPalette(palette, paletteName);
    std::vector<std::uint8_t> rgb;
    rgb.reserve(std::size_t(width) * std::size_t(height) * 3);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const int v = map.at(std::min(x, map.Width - 1), std::min(y, map.Height - 1));
            const std::size_t entry = v == 0 ? 1 : std::size_t((v + tick) % 255 + 1);
            rgb.insert(rgb.end(), {palette[3 * entry], palette[3 * entry + 1], palette[3 * entry + 2]});
        }
    return rgb;
}

// Peak signal-to-noise ratio in dB over all three channels; 99 for equal
// pictures, 0 for pictures of different sizes.
inline double Psnr(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b)
{
    if (a.size() != b.size() || a.empty())
        return 0;
    double squares = 0;
    for (std::size_t i = 0; i < a.size(); ++i)
        squares += (double(a[i]) - b[i]) * (double(a[i]) - b[i]);
    return squares == 0 ? 99 : 10 * std::log10(255.0 * 255.0 * double(a.size()) / squares);
}

} // namespace fluxel::testing_support
