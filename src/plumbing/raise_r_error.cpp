#include "plumbing/raise_r_error.h"

#include <cstdlib>
#include <cstring>

#include <R.h>

namespace plexor {

namespace {

// Holds at most one message: R's error handling never returns control to the
// library, so the copy must outlive the raise and is freed by the next one.
char* raised_message = nullptr;

const char* const unreportable = "out of memory while reporting an error";

}  // namespace

void keep_raised_message(std::string_view message) noexcept {
    char* copy = static_cast<char*>(std::malloc(message.size() + 1));
    if (copy != nullptr) {
        std::memcpy(copy, message.data(), message.size());
        copy[message.size()] = '\0';
    }
    std::free(raised_message);
    raised_message = copy;
}

void raise_kept_message() {
    Rf_error("%s", raised_message != nullptr ? raised_message : unreportable);
}

void raise_r_error(const char* message) {
    keep_raised_message(message);
    raise_kept_message();
}

}  // namespace plexor
