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
// "Inf", "-Inf", "NA" and "NaN", which R also reads.
void append_log_number(std::string& out, double value);

// Reads one number written by append_log_number (or any decimal that
// std::strtod takes); false unless the whole of `text` is the number.
// "NA" reads back as missing_value(), "NaN" as a plain quiet NaN.
bool parse_log_number(std::string_view text, double& value);

// The NaN that R uses for a missing value (NA): its low 32 bits are 1954.
// Objectives written in R return it; a log keeps it apart from other NaNs,
// as R does, so that a value reads back as the objective returned it.
double missing_value() noexcept;
bool is_missing_value(double value) noexcept;

// FNV-1a over `text`, continuing from `previous`: the check of a row is that
// of its text continued from the check of the row before it; the first row
// continues from the check of the header lines.
constexpr std::uint64_t log_check_start = 14695981039346656037ull;
std::uint64_t continue_log_check(std::uint64_t previous, std::string_view text) noexcept;

// Sixteen lower-case hexadecimal digits, and back.
std::string format_log_check(std::uint64_t check);
bool parse_log_check(std::string_view text, std::uint64_t& check);

}  // namespace plexor
