// The text of an evaluation log: numbers that read back bit for bit, and the
// check that chains every row to the rows and the header before it, so that
// a log changed by hand is recognised.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace plexor {

// Appends `value` in a form that std::strtod reads back to the same double:
// the shortest such digits where the library offers std::to_chars, else 17
// significant digits ("-0" for negative zero, subnormals included); or
// "Inf", "-Inf" and "NaN", which R also reads.
void append_log_number(std::string& out, double value);

// Reads one number written by append_log_number (or any decimal that
// std::strtod takes); false unless the whole of `text` is the number.
bool parse_log_number(std::string_view text, double& value);

// FNV-1a over `text`, continuing from `previous`: the check of a row is that
// of its text continued from the check of the row before it; the first row
// continues from the check of the header lines.
constexpr std::uint64_t log_check_start = 14695981039346656037ull;
std::uint64_t continue_log_check(std::uint64_t previous, std::string_view text) noexcept;

// Sixteen lower-case hexadecimal digits, and back.
std::string format_log_check(std::uint64_t check);
bool parse_log_check(std::string_view text, std::uint64_t& check);

}  // namespace plexor
