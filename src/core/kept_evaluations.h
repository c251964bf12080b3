// Keeps every evaluation of a search in memory: n + 1 doubles each, the
// point and the value the objective returned.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "objective.h"

namespace plexor {

class KeptEvaluations {
public:
    explicit KeptEvaluations(ObjectiveFn inner) noexcept : inner_(inner) {}

    double operator()(const double* x, std::size_t n) {
        const double f = inner_(x, n);
        if (std::isfinite(f)) {
            rows_.insert(rows_.end(), x, x + n);
            rows_.push_back(f);
        }
        return f;
    }

    // Row by row: the n coordinates, then the value.
    const std::vector<double>& rows() const noexcept { return rows_; }

private:
    ObjectiveFn inner_;
    std::vector<double> rows_;
};

}  // namespace plexor
