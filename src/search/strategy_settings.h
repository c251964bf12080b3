// What plexor() composes around its search (restarts, the stagnation rule,
// the polish), decoded from plexor_control()'s options, and the polish's
// report for the result.
#pragma once

#include <Rinternals.h>

#include "core/algorithm/result.h"
#include "core/drivers/search_strategy.h"
#include "plumbing/call_gate.h"

namespace plexor {

// plexor_control(restarts): a whole number of at least 0, or Inf for restarts
// until the budget is spent (kUnboundedRestarts).
Result<std::size_t, Failure> decode_restarts(SEXP restarts);

// NULL (one search) or list(restarts, stagnation, stagnation_scale, polish,
// polish_evaluations): stagnation a finite number of at least 0,
// stagnation_scale "value" (also when absent) or "spread", polish one
// of "none", "end", "each", "both", polish_evaluations a whole number of at
// least 0 (0: the default), polish_method "compass" (also when absent),
// "cmaes" or "cmaes+compass", restart_schedule "doubling" (also when
// absent) or "alternating".
Result<SearchStrategy, Failure> decode_strategy(SEXP strategy);

// c(polishes, evaluations, value_before, value_after), set as the
// attribute "polish" of a completed search's result list.
void attach_polish_report(SEXP result, const PolishReport& report);

}  // namespace plexor
