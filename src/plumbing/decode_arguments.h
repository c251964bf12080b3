// The fifteen arguments of the minimiser routine, decoded into the inputs of
// one search, or refused with the text of the first bad argument.
#pragma once

#include <array>
#include <vector>

#include <Rinternals.h>

#include "core/algorithm/options.h"
#include "core/algorithm/result.h"
#include "plumbing/call_gate.h"
#include "plumbing/protection_registry.h"

namespace plexor {

constexpr std::size_t minimize_argument_count = 15;

// In `.Call` order: fun, lower, upper, max_evaluations, kstop, pcento, seed,
// complexes, points_per_complex, simplex_size, evolution_steps,
// min_complexes, include_initial, initial_point, parameter_epsilon.
using MinimizeArguments = std::array<SEXP, minimize_argument_count>;

struct DecodedArguments {
    std::vector<Held> argument_holds;  // every argument, held for the rest of the call
    SEXP fun = R_NilValue;
    std::vector<double> lower;
    std::vector<double> upper;
    SearchOptions options;
};

// The function check comes last, so a bad option is reported before a `fun`
// that is not a function.
Result<DecodedArguments, Failure> decode_arguments(const MinimizeArguments& arguments);

}  // namespace plexor
