#pragma once

#include <cstdint>

namespace fluxel {

// The one random source of a program run. The caller owns it, so tests and
// the command line can set the state before a picture and read it after.
struct RandomSource {
    std::uint32_t GeneratorState = 0;
};

// Linear congruential step, then the high half of n × state: 0 <= result < n.
inline std::uint32_t RandomBelow(RandomSource& random, std::uint32_t n)
{
    random.GeneratorState = random.GeneratorState * 134775813u + 1u;
    return static_cast<std::uint32_t>((std::uint64_t{n} * random.GeneratorState) >> 32);
}

// Milliseconds since midnight UTC.
std::uint32_t MillisecondsSinceMidnightUtc();

inline void SeedFromClock(RandomSource& random)
{
    random.GeneratorState = MillisecondsSinceMidnightUtc();
}

} // namespace fluxel
