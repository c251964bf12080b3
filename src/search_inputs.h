// The inputs that both searches of plexor() and a cluster's worker decode
// alike: the minimiser's fifteen arguments as one list, how fn is called,
// and the progress reports.
#pragma once

#include <cstddef>

#include <Rinternals.h>

#include "call_gate.h"
#include "core/result.h"
#include "decode_arguments.h"

namespace plexor {

// The fifteen arguments of plexor_minimize as one R list, decoded by the
// same rules and refused with the same texts.
Result<DecodedArguments, Failure> decode_argument_list(SEXP arguments);

// How fn is called: in `frame`, which holds plexor()'s `...`, with `names`
// (NULL or one per parameter) on x, its value divided by `fnscale`, and
// non-finite values counted as the worst when `nonfinite_worst`.
struct FnCallInputs {
    SEXP frame = R_NilValue;
    SEXP names = R_NilValue;
    double fnscale = 1.0;
    bool nonfinite_worst = false;
};

Result<FnCallInputs, Failure> decode_fn_call(SEXP frame, SEXP names, SEXP fnscale,
                                             SEXP nonfinite_worst, std::size_t n);

// `reporter` (NULL or a function) and `report_every` (NULL, meaning 0, or a
// positive count).
struct ProgressInputs {
    SEXP reporter = R_NilValue;
    std::size_t report_every = 0;
};

Result<ProgressInputs, Failure> decode_progress(SEXP reporter, SEXP report_every);

}  // namespace plexor
