// Writes every evaluation whose value the search can use to the evaluation
// log, as the objective returned it: its finite values, and, when non-finite
// values count as the worst, those too. A value that ends the search is not
// written, so a resumed search asks the objective again at that point.
#pragma once

#include <cmath>
#include <cstddef>

#include "core/record/evaluation_log.h"

namespace plexor {

class LoggedEvaluations {
public:
    LoggedEvaluations(EvaluationLogWriter& log, bool keep_nonfinite) noexcept
        : log_(log), keep_nonfinite_(keep_nonfinite) {}

    // False when the row could not be written: the search must end.
    bool observe(const double* x, std::size_t n, double f) {
        if (!(std::isfinite(f) || keep_nonfinite_)) return true;
        return log_.append(x, n, f);
    }

private:
    EvaluationLogWriter& log_;
    bool keep_nonfinite_;
};

}  // namespace plexor
