// The bottom of an objective stack whose values come in batches: a caller
// that knows several points the search will take (a whole initial population)
// fetches all their values in one go, and the stack then takes them one by
// one, in the same order, as if each had been computed when asked. A point
// that was not fetched ahead (a polish's, or any single call) is fetched on
// its own. The values are the objective's own, before any transform, so every
// layer above sees the calls exactly as with a one-point objective. The
// stack puts points on the model's scale before its source sees them, so
// the points fetched ahead are put on that scale here too.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <vector>

#include "core/objective/parameter_space.h"

namespace plexor {

class BatchFetcher {
public:
    virtual ~BatchFetcher() = default;
    // The values of `count` points of n coordinates each, in order: one per
    // point, whatever it is (a non-finite value is the objective's answer).
    virtual void fetch(const double* const* points, std::size_t count, std::size_t n,
                       double* values) = 0;
    // How many of the next points the stack answers without its source (a
    // resumed search replaying its log): those are not fetched.
    virtual std::size_t answered_above() const { return 0; }
};

class BatchedSource {
public:
    // `space` maps the search's points to the model's; none for the identity.
    explicit BatchedSource(BatchFetcher& fetcher, const ParameterSpace* space = nullptr) noexcept
        : fetcher_(fetcher), space_(space) {}

    // Fetches the values of the search's `points`, to be taken in this
    // order; values of an earlier batch that were not taken are dropped.
    void prefetch(const std::vector<std::vector<double>>& points, std::size_t n) {
        ahead_.clear();
        next_ = 0;
        const std::size_t skipped = std::min(fetcher_.answered_above(), points.size());
        const std::size_t count = points.size() - skipped;
        size_ = space_ ? space_->model_size() : n;
        if (space_) {
            model_.resize(count * size_);
            for (std::size_t i = 0; i < count; ++i)
                space_->to_model(points[skipped + i].data(), model_.data() + i * size_);
            for (std::size_t i = 0; i < count; ++i) ahead_.push_back(model_.data() + i * size_);
        } else {
            for (std::size_t i = skipped; i < points.size(); ++i) ahead_.push_back(points[i].data());
        }
        values_.assign(ahead_.size(), 0.0);
        if (!ahead_.empty()) fetcher_.fetch(ahead_.data(), ahead_.size(), size_, values_.data());
    }

    // The value at x: the next fetched one when x is the next fetched point,
    // otherwise fetched now for x alone.
    double operator()(const double* x, std::size_t n) {
        if (next_ < ahead_.size() && n == size_ &&
            (ahead_[next_] == x || std::memcmp(ahead_[next_], x, n * sizeof(double)) == 0))
            return values_[next_++];
        ahead_.clear();
        values_.clear();
        next_ = 0;
        double value = 0.0;
        fetcher_.fetch(&x, 1, n, &value);
        return value;
    }

private:
    BatchFetcher& fetcher_;
    const ParameterSpace* space_;
    std::vector<const double*> ahead_;
    std::vector<double> model_;  // the points fetched ahead on the model's scale
    std::vector<double> values_;
    std::size_t size_ = 0;
    std::size_t next_ = 0;
};

}  // namespace plexor
