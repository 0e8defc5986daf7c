/*
 * Turns text into numbers and numbers into text. ReadFactorText reads the factor field leniently,
 * using the two local digit readers. Absolute32 and FormatGeneral4 stand alone and share no state
 * with it.
 */
#include "number_text.h"

#include <cstdio>
#include <cstdlib>

namespace fluxel {

namespace {

int HexDigit(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    // -1 marks a character that is not a digit, which ends the read.
    return -1;
}

int DecimalDigit(char c)
{
    return c >= '0' && c <= '9' ? c - '0' : -1;
}

} // namespace

std::int32_t ReadFactorText(std::string_view text)
{
    std::size_t i = text.find_first_not_of(' ');
    if (i == std::string_view::npos)
        return 0;
    text.remove_prefix(i);

    bool negative = false;
    bool hexadecimal = false;
    // Only one prefix is taken, so "-$1F" stops at the "$" and reads 0.
    if (text.starts_with('$') || text.starts_with('x') || text.starts_with('X')) {
        hexadecimal = true;
        text.remove_prefix(1);
    } else if (text.starts_with("0x") || text.starts_with("0X")) {
        hexadecimal = true;
        text.remove_prefix(2);
    } else if (text.starts_with('-') || text.starts_with('+')) {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }

    const std::uint32_t base = hexadecimal ? 16 : 10;
    // The largest value that can still take one more digit within 32 bits: 268435455 × 16 + 15 =
    // 4294967295 and 214748364 × 10 + 9 = 2147483649; a longer text stops there, so "9999999999"
    // reads 999999999.
    const std::uint32_t lastSafe = hexadecimal ? 268435455u : 214748364u;
    std::uint32_t value = 0;
    std::size_t used = 0;
    for (; used < text.size(); ++used) {
        const int digit = hexadecimal ? HexDigit(text[used]) : DecimalDigit(text[used]);
        if (digit < 0 || value > lastSafe)
            break;
        value = value * base + std::uint32_t(digit);
    }
    // A read that stops early, or has no digits after its prefix, drops the sign: "-12a" gives 12
    // and "-" gives 0.
    if (used < text.size() || text.empty())
        return std::int32_t(value);
    // Unsigned negation wraps modulo 2^32, so "-2147483648" gives the lowest int32 without signed
    // overflow.
    return std::int32_t(negative ? 0u - value : value);
}

std::int32_t Absolute32(std::int32_t value)
{
    // 0u - 0x80000000 is 0x80000000 again, so the lowest value maps to itself.
    return value < 0 ? std::int32_t(0u - std::uint32_t(value)) : value;
}

std::string FormatGeneral4(double value, std::string_view decimalSeparator)
{
    if (value == 0)
        return "0";
    std::string sign;
    if (value < 0) {
        sign = "-";
        value = -value;
    }
    // 17 significant digits hold every double; round them to 4, half up.
    char buffer[32];
    // The text is d.dddddddddddddddde±XX: digits at 0 and 2 to 17, the fifth significant digit at
    // 5, and the exponent's sign at 19.
    std::snprintf(buffer, sizeof buffer, "%.16e", value);
    std::string digits = {buffer[0], buffer[2], buffer[3], buffer[4]};
    int exponent = std::atoi(buffer + 19) + 1; // value = 0.dddd x 10^exponent
    // For 12.3456, digits "1234" and a fifth digit of 5 give "1235" with exponent 2. A carry
    // through "9999" becomes "1000" one power up.
    if (buffer[5] >= '5') {
        int i = 3;
        while (i >= 0 && digits[std::size_t(i)] == '9')
            digits[std::size_t(i--)] = '0';
        if (i < 0) {
            digits = "1000";
            ++exponent;
        } else {
            ++digits[std::size_t(i)];
        }
    }
    // The first digit is never 0 for a nonzero value, so this only trims trailing zeros: "1200"
    // becomes "12".
    digits.erase(digits.find_last_not_of('0') + 1);

    const int count = int(digits.size());
    std::string text = sign;
    // Exponent notation is shown as d.ddd: 12345.6 has exponent 5 and prints "1.235E4".
    if (exponent < -3 || exponent > 4) {
        text.append(digits, 0, 1);
        if (count > 1)
            text.append(decimalSeparator).append(digits, 1);
        text.append("E").append(std::to_string(exponent - 1));
    } else if (exponent <= 0) {
        // 0.00012 has exponent -3: "0.", three zeros, then "12".
        text.append("0").append(decimalSeparator).append(std::size_t(-exponent), '0').append(digits);
    } else if (exponent >= count) {
        // 1200 has digits "12" and exponent 4, so two zeros are padded.
        text.append(digits).append(std::size_t(exponent - count), '0');
    } else {
        text.append(digits, 0, std::size_t(exponent)).append(decimalSeparator).append(digits, std::size_t(exponent));
    }
    return text;
}

} // namespace fluxel
