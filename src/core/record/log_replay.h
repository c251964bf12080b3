// Replays the evaluations of a log: a search of the same seed and settings
// asks for the same points in the same order, so the logged values stand in
// for the objective until the log runs out, and the search goes on exactly
// as the one that wrote the log. A point that differs, bit for bit, from the
// logged one ends the search; mismatch() then names the evaluation.
#pragma once

#include <cstddef>
#include <cstring>
#include <limits>

#include "core/objective/objective.h"

namespace plexor {

class LogReplay {
public:
    // `rows` holds `count` rows of n coordinates and the value, row by row,
    // and must outlive the search.
    LogReplay(const double* rows, std::size_t count) noexcept : rows_(rows), count_(count) {}

    // True while logged values remain.
    bool pending() const noexcept { return next_ < count_; }
    // The number of logged values not replayed yet.
    std::size_t remaining() const noexcept { return count_ - next_; }

    // The logged value of the next evaluation, at `x`; NaN with a stop
    // request when `x` is not the logged point. Only while pending().
    double next(const double* x, std::size_t n, StopFlag& stop) {
        const double* row = rows_ + next_ * (n + 1);
        if (std::memcmp(row, x, n * sizeof(double)) != 0) {
            mismatch_ = next_ + 1;
            next_ = count_;
            stop.requested = true;
            return std::numeric_limits<double>::quiet_NaN();
        }
        ++next_;
        return row[n];
    }

    // The evaluation, counted from 1, whose point differed from the log's; 0
    // when every replayed point matched.
    std::size_t mismatch() const noexcept { return mismatch_; }

private:
    const double* rows_;
    std::size_t count_;
    std::size_t next_ = 0;
    std::size_t mismatch_ = 0;
};

}  // namespace plexor
