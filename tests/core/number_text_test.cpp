#include "number_text.h"

#include <gtest/gtest.h>

#include <climits>

namespace fluxel {
namespace {

TEST(ReadFactorText, FollowsTheIntegerConversionRules)
{
    const struct {
        const char* text;
        std::int32_t value;
    } cases[] = {
        {"  -7", -7},
        {"0", 0},
        {"abc", 0},
        {"$1F", 31},
        {"-5", -5},
        {"$10", 16},
        {"12abc", 12},
        {"-5x", 5}, // incomplete: the value so far, without its sign
        {"1e3", 1},
        {"", 0},
        {"   ", 0},
        {"+5", 5},
        {"\t5", 0}, // only spaces count as blanks
        {"5 ", 5},
        {"-", 0},
        {"x1f", 31},
        {"X10", 16},
        {"0x10", 16},
        {"0X1g", 1},
        {"$", 0},
        {"-$10", 0}, // a sign before a hexadecimal prefix
        {"+0x10", 0},
        {"214748364", 214748364},
        {"2147483647", INT_MAX},
        {"2147483648", INT_MIN}, // complete texts read as 32-bit two's complement
        {"2147483649", -2147483647},
        {"-2147483648", INT_MIN},
        {"-2147483649", INT_MAX},
        {"2147483650", 214748365}, // 214748365 > 214748364 stops before the last digit
        {"-2147483650", 214748365},
        {"99999999999", 999999999},
        {"$FFFFFFF", 268435455},
        {"$FFFFFFFF", -1},
        {"$10000000", 268435456},
        {"$100000000", 268435456}, // 268435456 > 268435455 stops before the last digit
    };
    for (const auto& test : cases)
        EXPECT_EQ(ReadFactorText(test.text), test.value) << '"' << test.text << '"';
}

TEST(Absolute32, KeepsTheMinimum)
{
    EXPECT_EQ(Absolute32(-7), 7);
    EXPECT_EQ(Absolute32(7), 7);
    EXPECT_EQ(Absolute32(INT_MIN), INT_MIN);
}

TEST(FormatGeneral4, RoundsToFourSignificantDigits)
{
    const struct {
        double value;
        const char* text;
    } cases[] = {
        {12.3456, "12.35"},
        {1234.5, "1235"}, // a fifth digit of 5 rounds up, even on an exact tie
        {0.5, "0.5"},
        {0.0001, "0.0001"},
        {12345.6, "1.235E4"},
        {0.000001, "1E-6"},
        {9999.5, "1E4"},
        {0, "0"},
        {9999.4, "9999"},
        {10000, "1E4"},
        {99995, "1E5"},
        {1.0625, "1.063"},
        {0.00009999, "9.999E-5"},
        {1.25, "1.25"},
        {120, "120"},
        {0.0125, "0.0125"},
        {1.5e-10, "1.5E-10"},
        {-2.5, "-2.5"},
    };
    for (const auto& test : cases)
        EXPECT_EQ(FormatGeneral4(test.value, "."), test.text) << test.value;
}

TEST(FormatGeneral4, UsesTheGivenSeparator)
{
    EXPECT_EQ(FormatGeneral4(1.25, ","), "1,25");
    EXPECT_EQ(FormatGeneral4(12345.6, ","), "1,235E4");
    EXPECT_EQ(FormatGeneral4(1235, ","), "1235");
}

} // namespace
} // namespace fluxel
