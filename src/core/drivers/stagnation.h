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
//
// That test is relative to the best value, so it depends on where zero is:
// a search whose best value falls from 76.27 + 1e-3 to 76.27 + 1e-7 changes
// by less than 1e-4 of it and is declared stagnant while f - f* still falls
// fast (the BBOB functions have f* far from 0, as a sum of squared residuals
// or a negative log-likelihood has). The rule on the spread measures the
// same change against the spread of the population's values instead, the
// median value less the best: a search stagnates when its best value moved
// by no more than `tolerance` of that spread over the last `loops` loops.
// It is the same for f and f + c. A converging population's best value
// moves by a good share of its spread every few loops, however small both
// are; a stalled best value does not move at all. The median keeps a few far
// points (and the stand-ins of non-finite values) from widening the spread.
#pragma once

#include <cstddef>

#include "core/drivers/restart_search.h"

namespace plexor {

// The defaults; see ?plexor_control for the measurements behind them.
inline constexpr double kStagnationTolerance = 1e-4;
inline constexpr std::size_t kStagnationLoops = 9;

// What the change of the best value is measured against.
enum class StagnationScale {
    value,   // the best value itself, as the objective test (pcento)
    spread,  // the population's median value less its best
};

// `inner` with the stagnation rule (`loops` from 1 to 9, the objective
// test's window). A search with pcento above 0, or a tolerance of 0, runs as
// it is.
SearchDriver stop_on_stagnation(SearchDriver inner, double tolerance,
                                std::size_t loops = kStagnationLoops,
                                StagnationScale scale = StagnationScale::value);

// The spread rule's test, for the `loop_stop` of a search's options.
LoopStop stagnant_against_spread(double tolerance, std::size_t loops);

}  // namespace plexor
