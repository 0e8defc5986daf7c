/*
 * Gives the clock seed, the milliseconds since UTC midnight.
 */
#include "random.h"

#include <chrono>

namespace fluxel {

std::uint32_t MillisecondsSinceMidnightUtc()
{
    using namespace std::chrono;
    const auto now = time_point_cast<milliseconds>(system_clock::now());
    // This is always below 86,400,000, so it fits 32 bits.
    return static_cast<std::uint32_t>((now - floor<days>(now)).count());
}

} // namespace fluxel
