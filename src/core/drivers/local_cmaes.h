// A local phase for rotated, ill-conditioned basins: a small bounded CMA-ES
// (covariance matrix adaptation, Hansen's (mu/mu_w, lambda) form) started
// from a search's best point. The compass polish moves along the coordinates
// only, so in a narrow valley that runs across them its steps shrink before
// the point reaches the bottom; a population whose covariance learns the
// valley's direction and length scales reaches 1e-8 there on a few hundred
// evaluations per parameter.
//
// It works on coordinates scaled to the bounds' widths, starts with steps of
// kLocalCmaesStep of the width around the start point, and stops when the
// budget is spent, the steps fall to kLocalCmaesTolerance of the width, or
// no generation has beaten the best one for a number of generations (fewer
// once the values have settled). Its draws
// come from a stream of the search's own generator, seeded from the search's
// seed (local_cmaes_seed), so it makes the same evaluations for a seed on
// every build; the eigen decomposition (symmetric_eigen.h) is made of plain
// sums, rounded products and square roots.
//
// Every point it evaluates lies strictly inside the bounds, as the compass
// polish's do: a coordinate drawn on a bound or past it goes halfway from
// the mean to that bound, and the update learns from the point evaluated.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/algorithm/minimize_error.h"
#include "core/algorithm/result.h"
#include "core/drivers/polish.h"
#include "core/objective/objective.h"

namespace plexor {

// The first step size, as a share of each coordinate's bound width.
inline constexpr double kLocalCmaesStep = 0.02;
// The step, as a share of the width, at which the local phase stops.
inline constexpr double kLocalCmaesTolerance = 1e-12;
// A generation whose values spread over at most this share of the first
// generation's spread has settled in a minimum.
inline constexpr double kLocalCmaesSettled = 1e-9;

// The seed of the local phase's stream for the search seed `seed` and the
// `polish`-th local phase of the run (from 1): stream_seed(seed, 0, 2^31 +
// polish), on keys that no restart (stream_seed(seed, 0, r), r < 2^31) and
// no evolution loop (loop >= 1) uses.
std::int32_t local_cmaes_seed(std::int32_t seed, std::size_t polish) noexcept;

// Minimises from `start`, whose value `start_f` is known, with at most
// `max_evaluations` calls of `objective`. A non-finite value ends it with a
// NonFiniteObjective error (in_polish set), as in the compass polish.
Result<PolishOutcome, MinimizeError> local_cmaes(ObjectiveFn objective,
                                                 const std::vector<double>& lower,
                                                 const std::vector<double>& upper,
                                                 const std::vector<double>& start, double start_f,
                                                 std::size_t max_evaluations, std::int32_t seed);

}  // namespace plexor
