#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>

namespace fluxel {

// The values the command-line programs share, read the same way by each.

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// --factor: a 32-bit integer, of which the absolute value is used.
std::int32_t ParseFactor(const std::string& text);

// --palette: a built-in palette's name in any letter case, returned in lower
// case, or the name of a palette file, returned as it stands.
std::string ParsePalette(const std::string& text);

// --seed: 0..4294967295.
std::uint32_t ParseSeed(const std::string& text);

} // namespace fluxel
