#include "core/record/log_format.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace plexor {

double missing_value() noexcept {
    // R's own NA_real_: exponent all ones, low word 1954.
    const std::uint64_t bits = 0x7ff00000000007a2ull;
    double value = 0.0;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

bool is_missing_value(double value) noexcept {
    if (!std::isnan(value)) return false;
    std::uint64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    // As R decides it: arithmetic may set the quiet bit, the low word stays.
    return (bits & 0xffffffffull) == 1954;
}

void append_log_number(std::string& out, double value) {
    if (std::isnan(value)) {
        out += is_missing_value(value) ? "NA" : "NaN";
    } else if (std::isinf(value)) {
        out += value > 0 ? "Inf" : "-Inf";
    } else {
        char buffer[32];
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
        // The shortest digits that read back to the same double: exact, and
        // many times faster than printf.
        const auto written = std::to_chars(buffer, buffer + sizeof buffer, value);
        out.append(buffer, written.ptr);
#else
        // 17 significant digits identify every double; a correctly rounding
        // strtod reads them back exactly.
        const int length = std::snprintf(buffer, sizeof buffer, "%.17g", value);
        out.append(buffer, static_cast<std::size_t>(length));
#endif
    }
}

bool parse_log_number(std::string_view text, double& value) {
    if (text == "NA") {
        value = missing_value();
        return true;
    }
    if (text == "NaN") {
        value = std::nan("");
        return true;
    }
    if (text == "Inf") {
        value = HUGE_VAL;
        return true;
    }
    if (text == "-Inf") {
        value = -HUGE_VAL;
        return true;
    }
    if (text.empty() || text.size() > 64) return false;
    // strtod accepts "inf", "nan" and hexadecimal forms; a log holds none.
    for (char c : text) {
        const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' ||
                             c == 'e' || c == 'E';
        if (!allowed) return false;
    }
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
    if (text.front() != '+') {
        const auto read = std::from_chars(text.data(), text.data() + text.size(), value);
        // A subnormal value comes back with result_out_of_range on some
        // libraries; strtod below reads it exactly.
        if (read.ec == std::errc() && read.ptr == text.data() + text.size())
            return !std::isinf(value);
    }
#endif
    char buffer[65];
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    char* end = nullptr;
    errno = 0;
    value = std::strtod(buffer, &end);
    // ERANGE also marks a subnormal result, which is read exactly all the same.
    return end == buffer + text.size() && !std::isinf(value);
}

std::uint64_t continue_log_check(std::uint64_t previous, std::string_view text) noexcept {
    std::uint64_t check = previous;
    for (unsigned char c : text) {
        check ^= c;
        check *= 1099511628211ull;
    }
    return check;
}

std::string format_log_check(std::uint64_t check) {
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    for (int i = 15; i >= 0; --i) {
        text[static_cast<std::size_t>(i)] = digits[check & 0xf];
        check >>= 4;
    }
    return text;
}

bool parse_log_check(std::string_view text, std::uint64_t& check) {
    if (text.size() != 16) return false;
    check = 0;
    for (char c : text) {
        int digit = 0;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else {
            return false;
        }
        check = (check << 4) | static_cast<std::uint64_t>(digit);
    }
    return true;
}

}  // namespace plexor
