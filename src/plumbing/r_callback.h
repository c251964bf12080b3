// A call from the library into an R function of the package's own code with
// one R value, such as the dispatcher that runs a loop's tasks on a cluster.
// Like ObjectiveCall it never raises: a condition that leaves the function
// has its jump held in `jump`, to be continued once the caller's objects are
// gone.
#pragma once

#include <optional>

#include <Rinternals.h>

#include "plumbing/held_jump.h"
#include "plumbing/protection_registry.h"

namespace plexor {

class RCallback {
public:
    // `fn` must be a function; it and `jump` stay held by the caller for the
    // object's lifetime.
    RCallback(SEXP fn, HeldJump& jump);

    // fn(argument)'s value, or nothing when a jump left it (or one was held
    // already).
    std::optional<Held> operator()(SEXP argument) noexcept;

private:
    Held call_;
    HeldJump& jump_;
};

}  // namespace plexor
