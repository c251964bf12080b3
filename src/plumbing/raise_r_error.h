// The only place where the library raises an R error.
#pragma once

#include <string_view>

namespace plexor {

// Copies `message` into the raised-message slot, freeing the copy of the
// previous raise. Done before the caller's own objects are destroyed, so the
// text outlives them.
void keep_raised_message(std::string_view message) noexcept;

// Raises the R error whose message is the slot's text, passed to R as data so
// that a percent sign reaches the user unchanged. Never returns: the caller
// must own nothing that needs destroying.
[[noreturn]] void raise_kept_message();

// Both steps at once, for callers that own nothing.
[[noreturn]] void raise_r_error(const char* message);

}  // namespace plexor
