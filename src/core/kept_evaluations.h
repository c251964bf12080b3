// Keeps every evaluation of a search in memory: n + 1 doubles each, the
// point and the value the objective returned (non-finite values too, when
// they count as the worst).
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>

#include "objective.h"

namespace plexor {

class KeptEvaluations {
public:
    KeptEvaluations(ObjectiveFn inner, const StopFlag& stop, bool keep_nonfinite) noexcept
        : inner_(inner), stop_(stop), keep_nonfinite_(keep_nonfinite) {}

    double operator()(const double* x, std::size_t n) {
        const double f = inner_(x, n);
        if (!stop_.requested && (std::isfinite(f) || keep_nonfinite_)) {
            rows_.insert(rows_.end(), x, x + n);
            rows_.push_back(f);
        }
        return f;
    }

    // Row by row: the n coordinates, then the value.
    const std::vector<double>& rows() const noexcept { return rows_; }

private:
    ObjectiveFn inner_;
    const StopFlag& stop_;
    bool keep_nonfinite_;
    std::vector<double> rows_;
};

}  // namespace plexor
