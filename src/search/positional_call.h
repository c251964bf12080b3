// What the one-point call of fn (objective_call.h) and the batch call
// (batch_call.h) share: the call object fn(<x>, ...), the reading of fn's
// numbers exactly as fn gave them, and the keeping of an unusable answer.
#pragma once

#include <Rinternals.h>

namespace plexor {

// fn(<x>, ...), or fn(<x>) when `frame` holds no `...` arguments: R then has
// no `...` to look up at every call. Each call puts its own x in place.
SEXP new_positional_call(SEXP fn, SEXP frame);

// Element i of fn's numeric answer (double or integer) as a double, exactly:
// R's NA stays NA (an integer NA becomes the double NA), apart from NaN, so
// that the kept evaluations and the log hold what fn returned. NaN for any
// other type.
double exact_number_at(SEXP value, R_xlen_t i) noexcept;

// Keeps `value` as element 0 of `unusable`, in a list of its own, so that a
// NULL from fn differs from no unusable value at all. Allocates.
void keep_unusable(SEXP unusable, SEXP value);

}  // namespace plexor
