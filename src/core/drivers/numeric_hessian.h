// The Hessian of an objective at a point by finite differences, as
// optim(hessian = TRUE) reports it for a statistical fit: central
// differences inside the bounds, one-sided ones (towards the inside) where a
// step would leave them. Only the chosen coordinates are differentiated; the
// others keep their values. Each distinct point is evaluated once, in a
// fixed order, so that the matrix is the same for a given point everywhere.
#pragma once

#include <cstddef>
#include <vector>

#include "core/objective/objective.h"

namespace plexor {

struct HessianReport {
    std::vector<double> matrix;  // k x k, row by row; NaN where a value was not finite
    std::vector<double> steps;   // the step of each differentiated coordinate
    std::size_t evaluations = 0;
    bool complete = true;  // false: an evaluation was not finite, the rest not made
};

// `coordinates`: the indices of x to differentiate, and `scales` their
// typical magnitudes (a step is 1e-4 of it, about the fourth root of the
// double epsilon); `lower` and `upper` the bounds of every coordinate of x.
HessianReport numeric_hessian(ObjectiveFn f, const std::vector<double>& x,
                              const std::vector<std::size_t>& coordinates,
                              const std::vector<double>& scales,
                              const std::vector<double>& lower, const std::vector<double>& upper);

}  // namespace plexor
