// The factor text reader against a second, plain reading of the integer
// conversion rules: 64-bit arithmetic and one step at a time.

#include "number_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <string_view>

namespace {

int DigitValue(char c, int base)
{
    int value = -1;
    if (c >= '0' && c <= '9')
        value = c - '0';
    else if (c >= 'a' && c <= 'z')
        value = c - 'a' + 10;
    else if (c >= 'A' && c <= 'Z')
        value = c - 'A' + 10;
    return value < base ? value : -1;
}

std::int32_t ReferenceFactor(std::string_view text)
{
    std::size_t position = 0;
    while (position < text.size() && text[position] == ' ')
        ++position;
    const std::string_view rest = text.substr(position);

    int base = 10;
    bool negative = false;
    if (rest.starts_with("0x") || rest.starts_with("0X")) {
        base = 16;
        position += 2;
    } else if (rest.starts_with("$") || rest.starts_with("x") || rest.starts_with("X")) {
        base = 16;
        position += 1;
    } else if (rest.starts_with("-") || rest.starts_with("+")) {
        negative = rest.front() == '-';
        position += 1;
    }

    // The largest value that may still take another digit.
    const std::int64_t lastToGrow = base == 10 ? 214748364 : 268435455;
    std::int64_t value = 0;
    bool stoppedEarly = false;
    for (; position < text.size(); ++position) {
        const int digit = DigitValue(text[position], base);
        if (digit < 0 || value > lastToGrow) {
            stoppedEarly = true;
            break;
        }
        value = value * base + digit;
    }
    // The sign counts only when every character was read.
    if (negative && !stoppedEarly)
        value = -value;
    // The result is a 32-bit integer: values from 2^31 on wrap round.
    return std::int32_t(std::uint32_t(std::uint64_t(value) & 0xFFFFFFFFu));
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string_view text(reinterpret_cast<const char*>(data), size);
    const std::int32_t read = fluxel::ReadFactorText(text);
    const std::int32_t expected = ReferenceFactor(text);
    if (read != expected) {
        std::fprintf(stderr, "ReadFactorText(\"%.*s\") = %d, the rules give %d\n", int(size),
                     text.data(), read, expected);
        std::abort();
    }
    return 0;
}
