#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace fluxel {

// The values the command-line programs share, read the same way by each.

class UsageError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// One option as given, "--name=value" or "--name" followed by its value.
class OptionArgument {
public:
    // argument is arguments[index]; taking a value from the next argument
    // moves index on to it.
    OptionArgument(const std::string& argument, const std::vector<std::string>& arguments, std::size_t& index);

    const std::string& name() const { return name_; }
    // Throws UsageError when there is none.
    std::string value();
    // For an option that takes no value: throws UsageError when given one.
    void flag() const;

private:
    std::string name_;
    std::optional<std::string> inlineValue_;
    const std::vector<std::string>& arguments_;
    std::size_t& index_;
};

// --factor: a 32-bit integer, of which the absolute value is used.
std::int32_t ParseFactor(const std::string& text);

// --palette: a built-in palette's name in any letter case, returned in lower
// case, or the name of a palette file or a made palette (random:N,
// gradient:...), returned as it stands. For another name the message names
// the nearest built-in ones, where any is near.
std::string ParsePalette(const std::string& text);

// --speed: ticks a second, from the slowest rotation speed to the fastest,
// negative for backwards.
int ParseSpeed(const std::string& text);

// --seed: 0..4294967295.
std::uint32_t ParseSeed(const std::string& text);

} // namespace fluxel
