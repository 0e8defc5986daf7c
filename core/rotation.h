#pragma once

#include "height_map.h"
#include "palettes.h"
#include "render.h"

#include <cstdint>
#include <span>

namespace fluxel {

// A rotation's colours repeat every 255 ticks and its bakes every 256, so
// counting modulo their least common multiple keeps every shown colour and
// every baked value exact, and the count can never overflow.
inline constexpr std::int32_t kCounterPeriod = 65280;

// A running rotation shows the next tick every 20 ms, 50 ticks a second.
inline constexpr int kRotationTickMilliseconds = 20;

inline std::int32_t NextCounter(std::int32_t counter)
{
    return counter + 1 == kCounterPeriod ? 0 : counter + 1;
}

// The colours of tick C repeat at tick C + 255, and the still picture shows
// those of tick 254: every map value v in 1..255 is shown as entry v.
inline constexpr std::int32_t kTicksPerTurn = 255;
inline constexpr std::int32_t kStillTick = 254;

// The tick in 1..255 that shows the colours `steps` ticks on from tick
// `tick` (back from it when negative): the C' with C' = C + steps
// (mod 255). So a rotation run backwards, or stepped by hand, always shows
// a tick of the forward rotation, and is recorded as one.
std::int32_t TickAfterSteps(std::int32_t tick, std::int64_t steps);

// The entry a rotation shows for each map value at tick counter: entry 1 for
// 0, else ((v + counter) mod 255) + 1, so entry 0 is never shown.
IndexTable CycledIndexTable(std::int32_t counter);

// Carries the reached shift into the map: v := (v + counter) mod 256, with 0
// stored as 1, so a later rotation resumes from the colours last shown.
void BakeRotation(HeightMap& map, std::int32_t counter);

// BakeRotation for each count in turn, in one pass over the map whatever
// their number.
void BakeRotations(HeightMap& map, std::span<const std::int32_t> counters);

} // namespace fluxel
