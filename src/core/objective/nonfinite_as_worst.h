// For objectives that return NA, NaN or an infinity in some corners of the
// parameter space (an unstable solver, an empty store): such a value counts
// as worse than every finite one, and the search goes on. It is represented
// by the largest finite double, so that sorting, the statistics and the
// stopping tests work on finite numbers exactly as they always do; the
// largest double never ranks before a finite value, and ties keep their order.
//
// A search whose whole initial population is non-finite has nothing to go
// on: the layer then requests a stop, and all_initial_nonfinite() says why.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

#include "core/objective/objective.h"

namespace plexor {

class NonFiniteAsWorst {
public:
    static constexpr double worst = std::numeric_limits<double>::max();

    // `initial_population` is the number of evaluations of the initial population.
    NonFiniteAsWorst(StopFlag& stop, std::size_t initial_population) noexcept
        : stop_(stop), initial_population_(initial_population) {}

    // A value of the minimisation, as the search is to see it.
    double operator()(double f) {
        if (stop_.requested) return f;
        ++calls_;
        if (std::isfinite(f)) {
            seen_finite_ = true;
            return f;
        }
        ++nonfinite_;
        if (!seen_finite_ && calls_ >= initial_population_) {
            all_initial_nonfinite_ = true;
            stop_.requested = true;
            return std::numeric_limits<double>::quiet_NaN();
        }
        return worst;
    }

    std::size_t nonfinite() const noexcept { return nonfinite_; }
    bool all_initial_nonfinite() const noexcept { return all_initial_nonfinite_; }

private:
    StopFlag& stop_;
    std::size_t initial_population_;
    std::size_t calls_ = 0;
    std::size_t nonfinite_ = 0;
    bool seen_finite_ = false;
    bool all_initial_nonfinite_ = false;
};

}  // namespace plexor
