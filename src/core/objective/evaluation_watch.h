// Watches every evaluation on its way to the search: counts the values the
// search could use, keeps the best point among them, and keeps the number
// and point of the first evaluation whose value it could not use. A search
// that ends early is reported from what the watch saw.
#pragma once

#include <cmath>
#include <cstddef>
#include <vector>


namespace plexor {

class EvaluationWatch {
public:
    void observe(const double* x, std::size_t n, double f) {
        if (!std::isfinite(f)) {
            if (failed_evaluation_ == 0) {
                failed_evaluation_ = completed_ + 1;
                failed_x_.assign(x, x + n);
            }
            return;
        }
        ++completed_;
        // The first of equal values stays, as the population keeps it.
        if (completed_ == 1 || f < best_f_) {
            best_f_ = f;
            best_x_.assign(x, x + n);
        }
    }

    // Evaluations that returned a value the search could use.
    std::size_t completed() const noexcept { return completed_; }
    bool has_best() const noexcept { return completed_ > 0; }
    double best_f() const noexcept { return best_f_; }
    const std::vector<double>& best_x() const noexcept { return best_x_; }

    // The first evaluation whose value was not finite, counted from 1; 0 when
    // there was none.
    std::size_t failed_evaluation() const noexcept { return failed_evaluation_; }
    const std::vector<double>& failed_x() const noexcept { return failed_x_; }

private:
    std::size_t completed_ = 0;
    double best_f_ = 0.0;
    std::vector<double> best_x_;
    std::size_t failed_evaluation_ = 0;
    std::vector<double> failed_x_;
};

}  // namespace plexor
