// The local polish: a bounded compass search started from a search's best
// point, on a small budget. A global search that has found the right basin
// spends many evaluations creeping to the bottom of it, one whose population
// straddles several minima may never get there, and one that contracted
// around a local minimum of a lattice of minima (Rastrigin's, Ackley's)
// often sits one or two cells from the global one. Steps of a tenth of the
// bounds' width, along one coordinate at a time, move such a point into the
// next cell; halving them reaches the bottom of its basin.
//
// Each sweep tries every coordinate in turn, a step up and then a step down,
// and moves to the first point that is better, going on with the next
// coordinate from there. The search's own points land on a bound only by
// the chance of a draw; the polish stays strictly inside the bounds: a step that would reach a bound or pass it
// goes halfway to the bound instead, and one that cannot move that way (the
// point is on the bound, or next to it) is skipped. An objective that is
// undefined on a bound (the log of upper - x) is never called there, and a
// minimum on a bound is still approached, halving the distance per sweep.
//
// After a sweep without a move, every step halves. The polish stops when the budget is spent or the steps fall to
// kPolishTolerance of the width. It draws nothing at random and uses only
// sums and rounded products, so its evaluations are the same bit for
// bit on every build.
//
// bench/quality.R measured it against a bounded Nelder-Mead simplex (edges
// of 1e-3 of the width): both finish Ackley's and Shubert's basins, but only
// the compass steps leave Rastrigin's local minima (10 dimensions: 6 of 6
// runs solved against 2 of 6).
#pragma once

#include <cstddef>
#include <vector>

#include "core/algorithm/minimize_error.h"
#include "core/objective/objective.h"
#include "core/algorithm/result.h"

namespace plexor {

// The first step, as a share of each coordinate's bound width.
inline constexpr double kPolishStep = 0.1;
// The step, as a share of the width, at which the polish stops.
inline constexpr double kPolishTolerance = 1e-10;

struct PolishOutcome {
    std::vector<double> best_x;  // the start when nothing better was found
    double best_f = 0.0;
    std::size_t evaluations = 0;  // at most the budget
};

// The coordinate `x` moved by `step`, strictly inside (lower, upper): the
// step itself, or halfway to the bound it would reach; `x` itself when
// neither is strictly inside.
double polish_coordinate(double x, double step, double lower, double upper) noexcept;

// Polishes `start`, whose value `start_f` is known (it is not evaluated
// again), with at most `max_evaluations` calls of `objective`. A non-finite
// value ends the polish with a NonFiniteObjective error (its history empty,
// in_polish set), as it ends a search: the caller asked for non-finite
// values to stop the run (a caller that counts them as the worst value
// gives the polish that value instead, and the step is not taken).
Result<PolishOutcome, MinimizeError> polish(ObjectiveFn objective, const std::vector<double>& lower,
                                            const std::vector<double>& upper,
                                            const std::vector<double>& start, double start_f,
                                            std::size_t max_evaluations);

}  // namespace plexor
