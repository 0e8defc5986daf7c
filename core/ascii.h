#pragma once

#include <string>
#include <string_view>

namespace fluxel {

// Letter case of the ASCII letters only: names and extensions are compared
// the same way in every locale, and other bytes (UTF-8 among them) pass
// through unchanged.

inline constexpr char AsciiLower(char c)
{
    return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c;
}

inline constexpr char AsciiUpper(char c)
{
    return c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
}

inline std::string AsciiLowered(std::string_view text)
{
    std::string lowered(text);
    for (char& c : lowered)
        c = AsciiLower(c);
    return lowered;
}

inline std::string AsciiUppered(std::string_view text)
{
    std::string uppered(text);
    for (char& c : uppered)
        c = AsciiUpper(c);
    return uppered;
}

} // namespace fluxel
