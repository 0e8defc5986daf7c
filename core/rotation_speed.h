#pragma once

#include "rotation.h"

#include <algorithm>
#include <array>

namespace fluxel {

// The colour rotation's speeds in ticks a second. The window steps through
// these, slowest first, each a whole number of milliseconds a tick so that
// every step is exact; a page (fluxel-render --speed) may run at any whole
// number of ticks a second between the slowest and the fastest, and a
// negative speed runs backwards.
inline constexpr std::array<int, 9> kRotationSpeeds{1, 2, 5, 10, 20, 25, 50, 100, 200};
inline constexpr int kSlowestRotationSpeed = kRotationSpeeds.front();
inline constexpr int kFastestRotationSpeed = kRotationSpeeds.back();
// The window's pace when it starts, which videos always keep.
inline constexpr int kDefaultRotationSpeed = 1000 / kRotationTickMilliseconds;

constexpr int TickMilliseconds(int ticksPerSecond)
{
    return 1000 / ticksPerSecond;
}

// The next speed up or down from the one given, which need not be one of
// the steps; the fastest and the slowest stay where they are.
constexpr int FasterSpeed(int ticksPerSecond)
{
    const auto next = std::upper_bound(kRotationSpeeds.begin(), kRotationSpeeds.end(), ticksPerSecond);
    return next == kRotationSpeeds.end() ? kRotationSpeeds.back() : *next;
}

constexpr int SlowerSpeed(int ticksPerSecond)
{
    const auto next = std::lower_bound(kRotationSpeeds.begin(), kRotationSpeeds.end(), ticksPerSecond);
    return next == kRotationSpeeds.begin() ? kRotationSpeeds.front() : *(next - 1);
}

} // namespace fluxel
