// Writes every evaluation whose value the search can use to the evaluation
// log, as the objective returned it: its finite values, and, when non-finite
// values count as the worst, those too. A value that ends the search is not
// written, so a resumed search asks the objective again at that point. A
// row that cannot be written ends the search.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

#include "evaluation_log.h"
#include "objective.h"

namespace plexor {

class LoggedObjective {
public:
    LoggedObjective(ObjectiveFn inner, EvaluationLogWriter& log, StopFlag& stop,
                    bool keep_nonfinite) noexcept
        : inner_(inner), log_(log), stop_(stop), keep_nonfinite_(keep_nonfinite) {}

    double operator()(const double* x, std::size_t n) {
        const double f = inner_(x, n);
        if (stop_.requested || !(std::isfinite(f) || keep_nonfinite_)) return f;
        if (!log_.append(x, n, f)) {
            stop_.requested = true;
            return std::numeric_limits<double>::quiet_NaN();
        }
        return f;
    }

private:
    ObjectiveFn inner_;
    EvaluationLogWriter& log_;
    StopFlag& stop_;
    bool keep_nonfinite_;
};

}  // namespace plexor
