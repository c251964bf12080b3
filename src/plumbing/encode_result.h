// The R list that `plexor_minimize` returns for a finished search.
#pragma once

#include <cstddef>
#include <vector>

#include "core/algorithm/outcome.h"
#include "plumbing/protection_registry.h"

namespace plexor {

// The history's columns of a loop's own figures (loop_index, evaluations,
// complexes, best_f, worst_f, geometric_range), which come before best_x.
inline constexpr std::size_t kHistoryLoopColumns = 6;

// A list named par, value, counts, iterations, termination, history; history
// is a plain list of seven columns, one element per loop record.
Held encode_result(MinimizeOutcome outcome);
// With `with_restart`, history gains an eighth column, `restart`: the search
// of a run with restarts that each record belongs to.
Held encode_result(MinimizeOutcome outcome, bool with_restart);

// A search that `fn` ended before any stopping test held: the best of the
// evaluations made, the loops completed, and a termination that says why.
struct PartialOutcome {
    std::vector<double> best_x;
    double best_f = 0.0;
    std::size_t evaluations = 0;
    std::size_t loops = 0;
    const char* termination = "";
    std::vector<LoopRecord> history;  // may be empty
};

// The same list as encode_result.
Held encode_partial_result(PartialOutcome outcome, bool with_restart = false);

}  // namespace plexor
