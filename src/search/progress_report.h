// Progress of a plexor() search with `trace = TRUE`: after every
// `report_every`-th usable evaluation, the reporter that plexor() made is
// called with the number of evaluations and the best value so far.
#pragma once

#include <cmath>
#include <cstddef>

#include "core/objective/evaluation_watch.h"
#include "search/progress_callback.h"

namespace plexor {

class ProgressReport {
public:
    ProgressReport(const EvaluationWatch& watch, ProgressCallback& reporter,
                   std::size_t report_every) noexcept
        : watch_(watch), reporter_(reporter), every_(report_every) {}

    // After the watch has seen the evaluation's value `f`.
    void observe(double f) {
        if (std::isfinite(f) && watch_.completed() % every_ == 0) {
            reporter_(watch_.completed(), watch_.best_f());
        }
    }

private:
    const EvaluationWatch& watch_;
    ProgressCallback& reporter_;
    std::size_t every_;
};

}  // namespace plexor
