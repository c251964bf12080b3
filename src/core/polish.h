// The local polish: a bounded Nelder-Mead simplex started from a search's
// best point, on a small budget of its own. A global search that has found
// the right basin spends many evaluations creeping to the bottom of it, and
// one whose population straddles several minima may never get there; a
// simplex from the best point reaches the bottom in a few hundred calls.
//
// The simplex starts at the given point and n neighbours, each moved along
// one coordinate by kPolishStep of the bound width (down when up would leave
// the box). Its steps are the classic ones (reflection 1, expansion 2,
// contraction 1/2, shrink 1/2), every trial point clipped into the bounds,
// vertices ranked by value with ties kept in vertex order. It stops when the
// budget is spent or every vertex lies within kPolishTolerance of the width
// of the best one on every coordinate. Only plain additions, subtractions
// and products with rounded steps are used, so that the evaluations are the
// same bit for bit on every build.
#pragma once

#include <cstddef>
#include <vector>

#include "minimize_error.h"
#include "objective.h"
#include "result.h"

namespace plexor {

// The first simplex's edge, as a share of each coordinate's bound width.
inline constexpr double kPolishStep = 1e-3;
// The simplex's extent, as a share of the width, at which the polish stops.
inline constexpr double kPolishTolerance = 1e-10;

struct PolishOutcome {
    std::vector<double> best_x;  // the start when nothing better was found
    double best_f = 0.0;
    std::size_t evaluations = 0;  // at most the budget
};

// Polishes `start`, whose value `start_f` is known (it is not evaluated
// again), with at most `max_evaluations` calls of `objective`. A non-finite
// value ends the polish with a NonFiniteObjective error (its history empty),
// as it ends a search.
Result<PolishOutcome, MinimizeError> polish(ObjectiveFn objective, const std::vector<double>& lower,
                                            const std::vector<double>& upper,
                                            const std::vector<double>& start, double start_f,
                                            std::size_t max_evaluations);

}  // namespace plexor
