/*
 * Turns rotation counts into ticks, per-value palette entries and baked map values. TickAfterSteps
 * wraps ticks into 1..255, CycledIndexTable gives the entry each value shows at a counter, and
 * BakeRotations folds any number of counter shifts into one 256-entry table before rewriting each
 * cell once.
 */
#include "rotation.h"

#include <array>

namespace fluxel {

std::int32_t TickAfterSteps(std::int32_t tick, std::int64_t steps)
{
    // The % result keeps the dividend's sign, so it may be negative: tick 1, steps -1 gives -1,
    // then 254, then tick 255.
    const std::int64_t zeroBased = (std::int64_t{tick} - 1 + steps % kTicksPerTurn) % kTicksPerTurn;
    return std::int32_t(zeroBased < 0 ? zeroBased + kTicksPerTurn : zeroBased) + 1;
}

IndexTable CycledIndexTable(std::int32_t counter)
{
    IndexTable table;
    table[0] = 1;
    for (int v = 1; v < 256; ++v)
        table[std::size_t(v)] = std::uint8_t((std::int64_t{v} + counter) % 255 + 1);
    return table;
}

void BakeRotation(HeightMap& map, std::int32_t counter)
{
    BakeRotations(map, std::span(&counter, 1));
}

void BakeRotations(HeightMap& map, std::span<const std::int32_t> counters)
{
    if (counters.empty())
        return;
    // Each bake maps values to values, so all of them together are one table.
    std::array<std::uint8_t, 256> baked;
    for (int v = 0; v < 256; ++v)
        baked[std::size_t(v)] = std::uint8_t(v);
    for (std::int32_t counter : counters) {
        for (std::uint8_t& value : baked) {
            // Value 250 with counter 10 gives 260 % 256 = 4.
            const auto shifted = std::uint8_t((std::int64_t{value} + counter) % 256);
            value = shifted == 0 ? 1 : shifted;
        }
    }
    for (std::uint8_t& cell : map.Cells)
        cell = baked[cell];
}

} // namespace fluxel
