// The R function of a `plexor_minimize` call, as the core's objective.
#pragma once

#include <cstddef>

#include <Rinternals.h>

#include "plumbing/protection_registry.h"

namespace plexor {

// Calls `fun(x = v)` in the global environment with a fresh double vector v
// per evaluation. Never reports an error: every failure, an R error or a
// value that is not one number, comes back as NaN, which ends the search.
class ObjectiveBridge {
public:
    // `fun` must be a function and stay held for the bridge's lifetime.
    explicit ObjectiveBridge(SEXP fun);

    double evaluate(const double* x, std::size_t n) noexcept;
    double operator()(const double* x, std::size_t n) noexcept { return evaluate(x, n); }

private:
    // The call `fun(x = <vector>)`, made once per search; each evaluation puts
    // its own new vector in the argument's place.
    Held call_;
};

// The objective value that an R value stands for: one double that is not NA,
// or one integer that is not NA; NaN for anything else.
double objective_value(SEXP value) noexcept;

}  // namespace plexor
