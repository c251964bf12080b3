/*
 * Improves a known point by trying steps along one coordinate at a time and halving them when a
 * whole sweep fails. Each trial starts from the best point so far, so a gain on one coordinate
 * carries over to the next.
 */
#include "core/algorithm/strict_fp.h"

#include "core/drivers/polish.h"

#include <cmath>

namespace plexor {

// From x = 0.9 in (0, 1), a step of 0.3 gives 0.95.
double polish_coordinate(double x, double step, double lower, double upper) noexcept {
    const double stepped = x + step;
    if (lower < stepped && stepped < upper) return stepped;
    const double bound = step > 0.0 ? upper : lower;
    const double halfway = x + rounded((bound - x) * 0.5);
    return lower < halfway && halfway < upper ? halfway : x;
}

Result<PolishOutcome, MinimizeError> polish(ObjectiveFn objective, const std::vector<double>& lower,
                                            const std::vector<double>& upper,
                                            const std::vector<double>& start, double start_f,
                                            std::size_t max_evaluations) {
    const std::size_t n = start.size();
    PolishOutcome best{start, start_f, 0};
    std::vector<double> trial = start;
    double share = kPolishStep;
    // From 0.1, thirty halvings bring the share below the tolerance.
    while (share > kPolishTolerance) {
        bool moved = false;
        for (std::size_t k = 0; k < n; ++k) {
            const double step = rounded(share * (upper[k] - lower[k]));
            for (const double signed_step : {step, -step}) {
                const double x = polish_coordinate(best.best_x[k], signed_step, lower[k], upper[k]);
                // Skipped before the budget test, as no call would be made.
                if (x == best.best_x[k]) continue;
                if (best.evaluations >= max_evaluations) return best;
                // Also undoes the previous trial's rejected change.
                trial = best.best_x;
                trial[k] = x;
                ++best.evaluations;
                const double f = objective(trial.data(), n);
                if (!std::isfinite(f)) {
                    MinimizeError error = MinimizeError::non_finite_objective(f);
                    error.in_polish = true;
                    return error;
                }
                // Strict, so equal values cannot keep a sweep moving forever on a plateau.
                if (f < best.best_f) {
                    best.best_x = trial;
                    best.best_f = f;
                    moved = true;
                    break;
                }
            }
        }
        if (!moved) share *= 0.5;
    }
    return best;
}

}  // namespace plexor
