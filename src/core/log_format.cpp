/*
 * Converts the log's numbers and row checks to text and back. Writer and reader agree on the
 * special spellings of non-finite values, and both readers reject text that is not wholly in the
 * expected form. On false, their output argument may already have been changed, so callers must
 * test the result first.
 */
#include "log_format.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace plexor {

void append_log_number(std::string& out, double value) {
    if (std::isnan(value)) {
        out += "NaN";
    } else if (std::isinf(value)) {
        out += value > 0 ? "Inf" : "-Inf";
    } else {
        // 17 significant digits identify every double; glibc's and every
        // correctly rounding strtod read them back exactly.
        char buffer[32];
        // The longest output has 24 characters, such as a sign, 17 digits, a point and e-308, so
        // the buffer cannot truncate it.
        const int length = std::snprintf(buffer, sizeof buffer, "%.17g", value);
        out.append(buffer, static_cast<std::size_t>(length));
    }
}

bool parse_log_number(std::string_view text, double& value) {
    if (text == "NaN" || text == "NA") {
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
    // A string_view need not end in a null character, which strtod needs; 64 characters and the
    // terminator fill the buffer.
    char buffer[65];
    text.copy(buffer, text.size());
    buffer[text.size()] = '\0';
    // strtod accepts "inf", "nan" and hexadecimal forms; a log holds none.
    for (char c : text) {
        const bool allowed = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' ||
                             c == 'e' || c == 'E';
        if (!allowed) return false;
    }
    char* end = nullptr;
    errno = 0;
    // "1.5-2" passes the character filter, but strtod stops after "1.5" and the end test rejects
    // it; "1e400" overflows to infinity and is rejected too.
    value = std::strtod(buffer, &end);
    // ERANGE also marks a subnormal result, which is read exactly all the same.
    return end == buffer + text.size() && !std::isinf(value);
}

std::uint64_t continue_log_check(std::uint64_t previous, std::string_view text) noexcept {
    std::uint64_t check = previous;
    // Reading bytes as unsigned keeps those above 127 from being sign-extended into the upper
    // bits. Empty text returns the previous check.
    for (unsigned char c : text) {
        check ^= c;
        check *= 1099511628211ull;
    }
    return check;
}

std::string format_log_check(std::uint64_t check) {
    static const char digits[] = "0123456789abcdef";
    std::string text(16, '0');
    // Fills from the right, lowest four bits first: 31 becomes fourteen zeros and "1f".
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
