// The general number format for any finite double (the input's first eight
// bytes): at most 4 significant digits, the fixed or scientific form the
// exponent calls for, and a text that reads back as the value to within the
// rounding.

#include "number_text.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string shownText;
double shownValue = 0;

void Require(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "FormatGeneral4(%.17g) = \"%s\": %s\n", shownValue, shownText.c_str(), what);
        std::abort();
    }
}

bool IsDigits(const std::string& text)
{
    return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Checks the form of a nonzero value's text and returns the exponent E of
// the value it shows written as 0.d1d2d3d4 x 10^E.
int CheckFormAndFindExponent(const std::string& unsignedText)
{
    const std::size_t e = unsignedText.find('E');
    const std::string mantissa = unsignedText.substr(0, e);
    const std::size_t point = mantissa.find('.');
    const std::string whole = mantissa.substr(0, point);
    const std::string fraction = point == std::string::npos ? "" : mantissa.substr(point + 1);
    Require(IsDigits(whole), "digits before the separator");
    Require(point == std::string::npos || IsDigits(fraction), "digits after the separator");
    Require(fraction.empty() || fraction.back() != '0', "no trailing zeros after the separator");

    std::string significant = whole + fraction;
    significant.erase(0, significant.find_first_not_of('0'));
    significant.erase(significant.find_last_not_of('0') + 1);
    Require(!significant.empty(), "a nonzero value shows a nonzero digit");
    Require(significant.size() <= 4, "at most 4 significant digits");

    int exponent = 0;
    if (e != std::string::npos) {
        std::string written = unsignedText.substr(e + 1);
        if (written.starts_with('-'))
            written.erase(0, 1);
        Require(IsDigits(written) && written.front() != '0', "an exponent without leading zeros");
        Require(whole.size() == 1 && whole != "0", "one nonzero digit before the separator");
        exponent = std::atoi(unsignedText.c_str() + e + 1) + 1;
        Require(exponent < -3 || exponent > 4, "scientific form only outside -3 <= E <= 4");
    } else {
        if (whole == "0") {
            Require(!fraction.empty(), "a nonzero fraction after 0");
            exponent = -int(fraction.find_first_not_of('0'));
        } else {
            Require(whole.front() != '0', "no leading zeros");
            exponent = int(whole.size());
        }
        Require(exponent >= -3 && exponent <= 4, "fixed form only inside -3 <= E <= 4");
    }
    return exponent;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    double value = 0;
    std::memcpy(&value, data, std::min(size, sizeof value));
    if (!std::isfinite(value))
        return -1;
    shownValue = value;
    shownText = fluxel::FormatGeneral4(value, ".");

    std::string withComma = shownText;
    std::replace(withComma.begin(), withComma.end(), '.', ',');
    Require(fluxel::FormatGeneral4(value, ",") == withComma, "the same text with a comma as separator");

    if (value == 0) {
        Require(shownText == "0", "zero reads 0");
        return 0;
    }
    Require(shownText.starts_with('-') == (value < 0), "a minus sign exactly for negative values");
    const std::string unsignedText = shownText.substr(value < 0 ? 1 : 0);
    const int exponent = CheckFormAndFindExponent(unsignedText);

    // Long double reads every such text exactly enough, also the rounded-up
    // largest doubles and the denormals.
    char* end = nullptr;
    const long double shown = std::strtold(unsignedText.c_str(), &end);
    Require(*end == '\0', "reads back as a number");
    const long double magnitude = std::fabs(static_cast<long double>(value));
    const long double error = std::fabs(shown - magnitude);
    const long double halfLastDigit = 0.5L * std::pow(10.0L, exponent - 4);
    // The slack covers the 17 digits the rounding starts from.
    Require(error <= halfLastDigit * (1 + 1e-9L), "rounded to the nearest 4-digit number");
    Require(error <= magnitude * 5e-4L * (1 + 1e-9L), "within the relative rounding error");
    return 0;
}
