#pragma once

#include <charconv>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace fluxel {

// Reads the factor field as a 32-bit integer: leading blanks skipped, then
// a sign, or "$", "x" or "0x" for hexadecimal; it stops at the first
// character that does not fit and then uses the value so far without its
// sign; a complete text from 2147483648 on reads as its 32-bit two's
// complement.
std::int32_t ReadFactorText(std::string_view text);

// The absolute value in 32-bit arithmetic: -2147483648 stays itself.
std::int32_t Absolute32(std::int32_t value);

// A whole text in decimal digits, with a minus sign where Number has one;
// nothing when the text is anything else or out of Number's range.
template <typename Number>
std::optional<Number> ParseNumber(std::string_view text)
{
    Number value{};
    const char* end = text.data() + text.size();
    const auto [stop, error] = std::from_chars(text.data(), end, value);
    if (text.empty() || error != std::errc{} || stop != end)
        return std::nullopt;
    return value;
}

// The general number format with 4 significant digits: 12.3456 -> "12.35",
// 12345.6 -> "1.235E4", 0 -> "0"; the separator is the locale's.
std::string FormatGeneral4(double value, std::string_view decimalSeparator);

} // namespace fluxel
