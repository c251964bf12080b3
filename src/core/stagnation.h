// Stagnation: with restarts, a search whose best value has stopped improving
// ends and hands the rest of the budget to the next search, as a converged
// one does. Without it, a population that straddles several equal minima, or
// spreads along a ring of equal values, never contracts below
// parameter_epsilon, and the first search spends the whole budget.
//
// The rule is the objective test's own: the best value changed by less than
// the relative `tolerance` over the last kstop loops. A driver runs the
// search with pcento raised to `tolerance` and names the end it caused
// "stagnation"; an end that the search's own tests would have made (its
// pcento, or the parameter test in the same loop) keeps its own name.
#pragma once

#include "restart_search.h"

namespace plexor {

// The default tolerance; see ?plexor_control for the measurements behind it.
inline constexpr double kStagnationTolerance = 1e-4;

// `inner` with the stagnation rule; `tolerance` not above the search's own
// pcento adds nothing, and `inner` runs as it is.
SearchDriver stop_on_stagnation(SearchDriver inner, double tolerance);

}  // namespace plexor
