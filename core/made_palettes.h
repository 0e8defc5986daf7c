#pragma once

#include "palettes.h"

#include <array>
#include <cstdint>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace fluxel {

// Palettes made from their names rather than stored: "random:N" for a
// number N from 0 to 4294967295, and "gradient:P=#RRGGBB,P=#RRGGBB,..."
// for colour stops at positions 0 to 255. The same name makes the same
// bytes on every machine: the arithmetic is integer throughout.
inline constexpr std::string_view kRandomPalettePrefix = "random:";
inline constexpr std::string_view kGradientPrefix = "gradient:";

// Why a made palette's name cannot be read; what() says it to the user.
class MadePaletteError : public std::invalid_argument {
public:
    using std::invalid_argument::invalid_argument;
};

// Whether the name asks for a made palette (it need not be a valid one).
bool NamesMadePalette(std::string_view name);

// Whether the name makes a palette.
bool IsMadePaletteName(std::string_view name);

// The palette the name makes. Throws MadePaletteError for a name that
// starts like one but is not (a number out of range, a bad stop).
Palette MakePalette(std::string_view name);

// "random:N": a closed loop of colours made for the rotation. Entries 1 to
// 255 flow into each other and entry 255 back into entry 1, no two
// neighbours more than 16 apart in red, green and blue, their lightness
// spanning at least 80; entry 0 repeats entry 1.
Palette RandomPalette(std::uint32_t number);
std::string RandomPaletteName(std::uint32_t number);

struct GradientStop {
    int Position = 0; // 0..255, the entry that takes the colour exactly
    std::array<std::uint8_t, 3> Colour{};

    bool operator==(const GradientStop&) const = default;
};

// Each channel runs in a straight line between neighbouring stops, rounded
// to the nearest integer, halves up. The stops start at 0, end at 255 and
// rise; there are two or more.
Palette GradientPalette(std::span<const GradientStop> stops);
std::vector<GradientStop> ParseGradientStops(std::string_view text); // the text after "gradient:"
std::string GradientName(std::span<const GradientStop> stops);

// A handful of stops whose gradient comes near the palette: from stops at 0
// and 255, a stop is added at the entry the gradient misses most, until no
// entry is more than kApproximationTolerance off in red, green and blue or
// there are kMostApproximatingStops.
inline constexpr int kApproximationTolerance = 8;
inline constexpr std::size_t kMostApproximatingStops = 16;
std::vector<GradientStop> ApproximatingStops(const Palette& palette);

// The palette there and back over entries 1 to 255: entry 1 is P[1], entry
// 128 is P[255], entry 255 is P[2], so a rotation never jumps from the last
// colour to the first; entry 0 stays P[0].
Palette Mirrored(const Palette& palette);
// The palette Mirrored() was made from: it only reorders entries 1 to 255.
Palette Unmirrored(const Palette& mirrored);

} // namespace fluxel
