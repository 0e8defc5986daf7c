#pragma once

#include "rotation.h"

#include <algorithm>
#include <array>

// The speeds the colour rotation runs at, in ticks a second, slowest first:
// each a whole number of milliseconds a tick, so that every speed is exact.
inline constexpr std::array<int, 9> kRotationSpeeds{1, 2, 5, 10, 20, 25, 50, 100, 200};
// The window's own pace, which pages and videos keep.
inline constexpr int kDefaultRotationSpeed = 1000 / fluxel::kRotationTickMilliseconds;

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
