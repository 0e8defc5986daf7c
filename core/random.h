#pragma once

#include <cstdint>

namespace fluxel {

// The one random source of a program run. The caller owns it, so tests and
// the command line can set the state before a picture and read it after.
struct RandomSource {
    std::uint32_t GeneratorState = 0;
};

constexpr std::uint32_t kRandomMultiplier = 134775813u;

// The linear congruential step.
constexpr std::uint32_t NextRandomState(std::uint32_t state)
{
    return state * kRandomMultiplier + 1u;
}

// Two steps on, taken straight from state, so that it need not wait for
// the step between.
constexpr std::uint32_t SecondRandomState(std::uint32_t state)
{
    return state * (kRandomMultiplier * kRandomMultiplier) + (kRandomMultiplier + 1u);
}

// A draw's result from the state it leaves: the high half of n × state.
constexpr std::uint32_t DrawnBelow(std::uint32_t state, std::uint32_t n)
{
    return static_cast<std::uint32_t>((std::uint64_t{n} * state) >> 32);
}

// One step, then its result: 0 <= result < n.
inline std::uint32_t RandomBelow(RandomSource& random, std::uint32_t n)
{
    random.GeneratorState = NextRandomState(random.GeneratorState);
    return DrawnBelow(random.GeneratorState, n);
}

// The state after `draws` more draws, in logarithmic time: the step is an
// affine map, and powers of it compose by squaring.
inline void AdvanceRandom(RandomSource& random, std::uint64_t draws)
{
    std::uint32_t multiplier = 1, increment = 0;
    std::uint32_t stepMultiplier = kRandomMultiplier, stepIncrement = 1u;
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
