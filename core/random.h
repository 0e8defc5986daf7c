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

// The step taken many times over, as one affine map of the state.
struct RandomJump {
    std::uint32_t Multiplier = 1, Increment = 0;

    constexpr std::uint32_t From(std::uint32_t state) const { return state * Multiplier + Increment; }
};

// The jump over `draws` draws, in logarithmic time: the step is an affine
// map, and powers of it compose by squaring.
constexpr RandomJump JumpOver(std::uint64_t draws)
{
    RandomJump jump, step{kRandomMultiplier, 1u};
    for (; draws != 0; draws >>= 1) {
        if (draws & 1)
            jump = {jump.Multiplier * step.Multiplier, jump.Increment * step.Multiplier + step.Increment};
        step = {step.Multiplier * step.Multiplier, step.Increment * step.Multiplier + step.Increment};
    }
    return jump;
}

// The state after `draws` more draws.
inline void AdvanceRandom(RandomSource& random, std::uint64_t draws)
{
    random.GeneratorState = JumpOver(draws).From(random.GeneratorState);
}

// Milliseconds since midnight UTC.
std::uint32_t MillisecondsSinceMidnightUtc();

inline void SeedFromClock(RandomSource& random)
{
    random.GeneratorState = MillisecondsSinceMidnightUtc();
}

} // namespace fluxel
