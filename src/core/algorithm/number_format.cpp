#include "core/algorithm/number_format.h"

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <string>
#include <system_error>

namespace plexor {
namespace {

// The shortest decimal digits that read back to the same double, as a digit
// string without trailing zeros and the decimal exponent of its first digit:
// value = d0.d1d2... x 10^exponent.
struct ShortestDigits {
    bool negative = false;
    std::string digits;
    int exponent = 0;
};

ShortestDigits shortest_digits(double value) {
    char buffer[64];
    const auto written = std::to_chars(buffer, buffer + sizeof buffer, value,
                                       std::chars_format::scientific);
    // A finite double always fits: at most 17 digits, a sign and a short exponent.
    const std::string text(buffer, written.ptr);

    ShortestDigits result;
    std::size_t pos = 0;
    if (text[pos] == '-') {
        result.negative = true;
        ++pos;
    }
    const std::size_t e_pos = text.find('e', pos);
    for (std::size_t i = pos; i < e_pos; ++i) {
        if (text[i] != '.') result.digits.push_back(text[i]);
    }
    result.exponent = std::atoi(text.c_str() + e_pos + 1);
    return result;
}

// Lays the digits out without an exponent; with `point_always` a whole number
// gets ".0", so that it still reads as a double.
std::string positional(const ShortestDigits& d, bool point_always) {
    std::string out = d.negative ? "-" : "";
    const int digit_count = static_cast<int>(d.digits.size());
    const int integer_digits = d.exponent + 1;
    if (integer_digits <= 0) {
        out += "0.";
        out.append(static_cast<std::size_t>(-integer_digits), '0');
        out += d.digits;
    } else if (integer_digits >= digit_count) {
        out += d.digits;
        out.append(static_cast<std::size_t>(integer_digits - digit_count), '0');
        if (point_always) out += ".0";
    } else {
        out.append(d.digits, 0, static_cast<std::size_t>(integer_digits));
        out += '.';
        out.append(d.digits, static_cast<std::size_t>(integer_digits), std::string::npos);
    }
    return out;
}

std::string exponential(const ShortestDigits& d) {
    std::string out = d.negative ? "-" : "";
    out += d.digits[0];
    if (d.digits.size() > 1) {
        out += '.';
        out.append(d.digits, 1, std::string::npos);
    }
    out += 'e';
    out += std::to_string(d.exponent);
    return out;
}

const char* special_text(double value) {
    if (std::isnan(value)) return "NaN";
    if (std::isinf(value)) return value > 0 ? "inf" : "-inf";
    return nullptr;
}

}  // namespace

std::string format_plain(double value) {
    if (const char* special = special_text(value)) return special;
    return positional(shortest_digits(value), false);
}

std::string format_received(double value) {
    if (const char* special = special_text(value)) return special;
    const double magnitude = std::fabs(value);
    const ShortestDigits digits = shortest_digits(value);
    if (magnitude != 0.0 && (magnitude >= 1e16 || magnitude < 1e-4)) return exponential(digits);
    return positional(digits, true);
}

std::string format_count(std::size_t value) { return std::to_string(value); }

std::string format_bytes(std::size_t bytes) {
    static const char* const units[] = {"B", "kB", "MB", "GB", "TB", "PB", "EB"};
    std::size_t unit = 0;
    std::size_t scale = 1;
    while (unit + 1 < sizeof units / sizeof units[0] && bytes / scale >= 1000) {
        scale *= 1000;
        ++unit;
    }
    const std::string unit_text = std::string(" ") + units[unit];
    if (unit == 0) return std::to_string(bytes) + unit_text;
    // Rounded by the remainder, so that bytes * 10 is never formed.
    if (bytes / scale >= 10)
        return std::to_string(bytes / scale + (bytes % scale >= scale / 2 ? 1 : 0)) + unit_text;
    const std::size_t tenth = scale / 10;
    const std::size_t tenths = bytes / tenth + (bytes % tenth >= tenth / 2 ? 1 : 0);
    std::string number = std::to_string(tenths / 10);
    if (tenths % 10 != 0) number += "." + std::to_string(tenths % 10);
    return number + unit_text;
}

}  // namespace plexor
