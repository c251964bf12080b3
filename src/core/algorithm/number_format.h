// Number formats of the library's messages. Both use the shortest decimal
// digits that read back to the same double.
#pragma once

#include <cstddef>
#include <string>

namespace plexor {

// Plain positional notation, never an exponent: 1, 0.5, -0, 1e21 as
// "1000000000000000000000", 1e-7 as "0.0000001"; "inf", "-inf", "NaN".
std::string format_plain(double value);

// The form used for a received value that is not a whole number: at least one
// digit after the point ("1000.5", "10000000000.0"), exponent form when the
// magnitude is at least 1e16 or below 1e-4 ("1e16", "2.5e-5"); "inf", "-inf",
// "NaN".
std::string format_received(double value);

// Lengths, indices and counts: plain unsigned decimal.
std::string format_count(std::size_t value);

// An amount of memory in the largest decimal unit that keeps a whole number
// in front: one decimal below 10 of that unit, none above, rounded half up
// ("512 B", "4.8 MB", "12 GB", "86 GB").
std::string format_bytes(std::size_t bytes);

}  // namespace plexor
