// The reporter that plexor() made for its progress bar or trace, called from
// the library as a callback of the package's own code: with
// c(evaluations, best value of the minimisation), never with the user's `...`.
// A condition that leaves it ends the search like one that leaves `fn`.
#pragma once

#include <cstddef>

#include <Rinternals.h>

#include "plumbing/held_jump.h"
#include "plumbing/r_callback.h"

namespace plexor {

class ProgressCallback {
public:
    // `reporter` must be a function; it and `jump` stay held by the caller.
    ProgressCallback(SEXP reporter, HeldJump& jump) : call_(reporter, jump) {}

    void operator()(std::size_t evaluations, double best) noexcept;

private:
    RCallback call_;
};

}  // namespace plexor
