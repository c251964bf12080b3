// Writes every evaluation whose value the search can use to the evaluation
// log, as the objective returned it. A value that ends the search is not
// written, so a resumed search asks the objective again at that point. A
// row that cannot be written ends the search like a failing objective.
#pragma once

#include <cmath>
#include <cstddef>
#include <limits>

#include "evaluation_log.h"
#include "objective.h"

namespace plexor {

class LoggedObjective {
public:
    LoggedObjective(ObjectiveFn inner, EvaluationLogWriter& log) noexcept
        : inner_(inner), log_(log) {}

    double operator()(const double* x, std::size_t n) {
        const double f = inner_(x, n);
        if (std::isfinite(f) && !log_.append(x, n, f))
            return std::numeric_limits<double>::quiet_NaN();
        return f;
    }

private:
    ObjectiveFn inner_;
    EvaluationLogWriter& log_;
};

}  // namespace plexor
