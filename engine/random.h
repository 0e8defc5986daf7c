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

// The state after `draws` more draws, in logarithmic time: the step is an
// affine map, and powers of it compose by squaring.
inline void AdvanceRandom(RandomSource& random, std::uint64_t draws)
{
    std::uint32_t multiplier = 1, increment = 0;
    std::uint32_t stepMultiplier = 134775813u, stepIncrement = 1u;
    for (; draws != 0; draws >>= 1) {
        if (draws & 1) {
            multiplier *= stepMultiplier;
            increment = increment * stepMultiplier + stepIncrement;
        }
        stepIncrement = stepIncrement * stepMultiplier + stepIncrement;
        stepMultiplier *= stepMultiplier;
    }
    random.GeneratorState = random.GeneratorState * multiplier + increment;
}

// Milliseconds since midnight UTC.
std::uint32_t MillisecondsSinceMidnightUtc();

inline void SeedFromClock(RandomSource& random)
{
    random.GeneratorState = MillisecondsSinceMidnightUtc();
}

} // namespace fluxel
