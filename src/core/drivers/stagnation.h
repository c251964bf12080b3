// Stagnation: with restarts, a search whose best value has stopped improving
// ends and hands the rest of the budget to the next search, as a converged
// one does. Without it, a population that straddles several equal minima, or
// spreads along a ring of equal values, never contracts below
// parameter_epsilon, and the first search spends the whole budget.
//
// The rule is the objective test's: the best value changed by less than the
// relative `tolerance` over the last `loops` loops. A search whose own
// objective test is on (pcento above 0) already ends when its best value
// stalls, so the rule only stands in for an objective test that is off: the
// driver runs the search with pcento = tolerance and kstop = loops, and
// names the end that test makes "stagnation" (or "parameter_convergence"
// when the parameter test holds in the same loop).
#pragma once

#include <cstddef>

#include "core/drivers/restart_search.h"

namespace plexor {

// The defaults; see ?plexor_control for the measurements behind them.
inline constexpr double kStagnationTolerance = 1e-4;
inline constexpr std::size_t kStagnationLoops = 9;

// `inner` with the stagnation rule (`loops` from 1 to 9, the objective
// test's window). A search with pcento above 0, or a tolerance of 0, runs as
// it is.
SearchDriver stop_on_stagnation(SearchDriver inner, double tolerance,
                                std::size_t loops = kStagnationLoops);

}  // namespace plexor
