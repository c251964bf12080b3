// The user's `fn` as plexor() calls it: `fn(x, ...)`, positionally as optim()
// does, evaluated in the frame that holds plexor()'s `...`, with the
// parameter names on `x`.
#pragma once

#include <cstddef>

#include <Rinternals.h>

#include "plumbing/held_jump.h"
#include "plumbing/protection_registry.h"

namespace plexor {

// Never raises. A value that is not one number, or is a factor, comes back as
// NaN and is kept for the failure report. An R condition that leaves `fn` (an
// error, an interrupt, a jump to a handler or restart beyond plexor()) is not
// raised through the search either: its jump goes into `jump`, NaN comes
// back, and the search ends; the owner of the search continues the jump once
// its own objects are gone. While a jump is held, `fn` is not called again.
class ObjectiveCall {
public:
    // `fn` must be a function, `frame` an environment, and `names` NULL or a
    // character vector of the parameters' length; all stay held by the caller
    // for the object's lifetime, and so does `jump`.
    ObjectiveCall(SEXP fn, SEXP frame, SEXP names, HeldJump& jump);

    double operator()(const double* x, std::size_t n) noexcept;

    // list(what `fn` returned) at the last evaluation whose value was not a
    // finite number, or R_NilValue.
    SEXP unusable_value() const noexcept;

private:
    Held call_;      // fn(<x>, ...): each evaluation puts its own vector in place
    Held unusable_;  // a one-element list holding the last unusable value
    SEXP frame_;
    SEXP names_;
    HeldJump& jump_;
};

}  // namespace plexor
