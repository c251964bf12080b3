// The progress bar's feed: after a search has run for a while, the reporter
// that plexor() made is called with the number of evaluations and the best
// value so far, at most a few times per second. Per evaluation it costs a
// counter; the clock is read once every `check_every` evaluations.
#pragma once

#include <chrono>
#include <cmath>
#include <cstddef>

#include "core/objective/evaluation_watch.h"
#include "search/progress_callback.h"

namespace plexor {

class ProgressTicker {
public:
    using Clock = std::chrono::steady_clock;

    ProgressTicker(const EvaluationWatch& watch, ProgressCallback& reporter,
                   double interval_seconds) noexcept
        : watch_(watch),
          reporter_(reporter),
          interval_(std::chrono::duration_cast<Clock::duration>(
              std::chrono::duration<double>(interval_seconds))),
          due_(Clock::now() + interval_) {}

    // After the watch has seen the evaluation.
    void observe() {
        if (++since_check_ >= check_every_) {
            since_check_ = 0;
            const Clock::time_point now = Clock::now();
            if (now >= due_ && watch_.has_best()) {
                due_ = now + interval_;
                reporter_(watch_.completed(), watch_.best_f());
            }
        }
    }

private:
    // Reading the clock costs some tens of nanoseconds; once in eight
    // evaluations it is lost even beside the cheapest R objective.
    static constexpr std::size_t check_every_ = 8;

    const EvaluationWatch& watch_;
    ProgressCallback& reporter_;
    Clock::duration interval_;
    Clock::time_point due_;
    std::size_t since_check_ = 0;
};

}  // namespace plexor
