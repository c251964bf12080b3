/*
 * Pins the exact text that the number formatters produce, mostly through tables of a value and its
 * expected string. format_plain never uses an exponent, format_received marks a value as floating
 * point and switches to an exponent at the extremes, and format_count and format_bytes handle
 * sizes. Other tests compare whole error messages, so a change of format here shows up there too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "core/algorithm/number_format.h"

namespace {

using plexor::format_plain;
using plexor::format_received;

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::nan("");

struct FormatCase {
    double value;
    std::string expected;
};

TEST(FormatPlain, ShortestDigitsWithoutExponent) {
    const FormatCase cases[] = {
        {1.0, "1"},
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {0.0, "0"},
        {-0.0, "-0"},
        {1e21, "1000000000000000000000"},
        // The double nearest 1e23 is 99999999999999991611392; its shortest
        // digits are "1" at exponent 23.
        {1e23, "100000000000000000000000"},
        {1e-7, "0.0000001"},
        {2.5, "2.5"},
        {1000000.0, "1000000"},
        {123.456, "123.456"},
        {0.1 + 0.2, "0.30000000000000004"},
        {5e-324, "0." + std::string(323, '0') + "5"},
        {inf, "inf"},
        {-inf, "-inf"},
        {nan_value, "NaN"},
        {-nan_value, "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_plain(c.value), c.expected) << c.expected;
}

// 17 significant digits followed by 292 zeros make 309 characters; the digits of the exact binary
// value are not spelled out.
TEST(FormatPlain, LargestDoubleHasAllItsIntegerDigits) {
    const std::string text = format_plain(std::numeric_limits<double>::max());
    EXPECT_EQ(text.size(), 309u);
    EXPECT_EQ(text.substr(0, 17), "17976931348623157");
    EXPECT_EQ(text.find_first_not_of('0', 17), std::string::npos);
}

// The table brackets both switches: 0.0001 and 9999999999999998.0 stay plain, while 2.5e-5 and
// 1e16 take an exponent, and then no ".0" is added.
TEST(FormatReceived, PointAlwaysAndExponentOutsideTheMiddleRange) {
    const FormatCase cases[] = {
        {1000.5, "1000.5"},
        {1e10, "10000000000.0"},
        {2147483648.0, "2147483648.0"},
        {-2147483649.0, "-2147483649.0"},
        {0.5, "0.5"},
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {0.0001, "0.0001"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e16"},
        {-1.5e300, "-1.5e300"},
        {1e23, "1e23"},
        {2.5e-5, "2.5e-5"},
        {5e-324, "5e-324"},
        {inf, "inf"},
        {-inf, "-inf"},
        {nan_value, "NaN"},
    };
    for (const auto& c : cases) EXPECT_EQ(format_received(c.value), c.expected) << c.expected;
}

TEST(FormatCount, PlainDecimal) {
    EXPECT_EQ(plexor::format_count(0), "0");
    // 2^32, one more than a 32-bit count can hold.
    EXPECT_EQ(plexor::format_count(4294967296u), "4294967296");
}

// Units step by 1000 and halves round up: 4850000 gives 4.9 MB and 12500000000 gives 13 GB.
// 9960000 would round to 10.0, so it drops the decimal.
TEST(FormatBytes, LargestUnitWithOneDecimalBelowTen) {
    const std::pair<std::size_t, std::string> cases[] = {
        {0, "0 B"},
        {999, "999 B"},
        {1000, "1 kB"},
        {4800000, "4.8 MB"},
        {4849999, "4.8 MB"},
        {4850000, "4.9 MB"},
        {9960000, "10 MB"},
        {12096000000u, "12 GB"},
        {12500000000u, "13 GB"},
        {85899345880u, "86 GB"},
        {std::numeric_limits<std::size_t>::max(), "18 EB"},
    };
    for (const auto& [bytes, expected] : cases) EXPECT_EQ(plexor::format_bytes(bytes), expected);
}

}  // namespace
