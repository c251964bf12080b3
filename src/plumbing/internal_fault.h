// Conditions that correct operation never meets. They unwind to the call
// gate, which turns them into an R error.
#pragma once

#include <exception>
#include <string>
#include <utility>

namespace plexor {

class InternalFault : public std::exception {
public:
    // A fault without a text of its own; the gate reports its routine's text.
    InternalFault() = default;
    explicit InternalFault(std::string message) : message_(std::move(message)) {}

    bool has_message() const noexcept { return !message_.empty(); }
    const char* what() const noexcept override { return message_.c_str(); }

private:
    std::string message_;
};

}  // namespace plexor
