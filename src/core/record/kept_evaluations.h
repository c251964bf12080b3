// Keeps every evaluation of a search in memory: n + 1 doubles each, the
// point and the value the objective returned (non-finite values too, when
// they count as the worst).
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>


namespace plexor {

class KeptEvaluations {
public:
    explicit KeptEvaluations(bool keep_nonfinite) noexcept : keep_nonfinite_(keep_nonfinite) {}

    void observe(const double* x, std::size_t n, double f) {
        if (!(std::isfinite(f) || keep_nonfinite_)) return;
        rows_.insert(rows_.end(), x, x + n);
        rows_.push_back(f);
    }

    // Row by row: the n coordinates, then the value.
    const std::vector<double>& rows() const noexcept { return rows_; }

private:
    bool keep_nonfinite_;
    std::vector<double> rows_;
};

}  // namespace plexor
