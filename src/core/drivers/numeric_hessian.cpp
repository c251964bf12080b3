#include "core/algorithm/strict_fp.h"

#include "core/drivers/numeric_hessian.h"

#include <cmath>
#include <limits>
#include <map>
#include <utility>

namespace plexor {

namespace {

constexpr double kRelativeStep = 1e-4;  // about the fourth root of the double epsilon

// One difference quotient along a coordinate: offsets from x and their weights.
struct Stencil {
    double offsets[3];
    double weights[3];
    int size;
};

class Differences {
public:
    Differences(ObjectiveFn f, std::vector<double> x) : f_(f), x_(std::move(x)) {}

    // f at x moved by a along coordinate i and b along coordinate j.
    double at(std::size_t i, double a, std::size_t j, double b) {
        std::vector<double> point = x_;
        point[i] = rounded(point[i] + a);
        point[j] = rounded(point[j] + b);
        auto found = values_.find(point);
        if (found != values_.end()) return found->second;
        if (stopped_) return std::numeric_limits<double>::quiet_NaN();
        const double value = f_(point.data(), point.size());
        ++evaluations_;
        if (!std::isfinite(value)) stopped_ = true;
        values_.emplace(std::move(point), value);
        return value;
    }

    std::size_t evaluations() const noexcept { return evaluations_; }
    bool stopped() const noexcept { return stopped_; }

private:
    ObjectiveFn f_;
    std::vector<double> x_;
    std::map<std::vector<double>, double> values_;
    std::size_t evaluations_ = 0;
    bool stopped_ = false;
};

}  // namespace

HessianReport numeric_hessian(ObjectiveFn f, const std::vector<double>& x,
                              const std::vector<std::size_t>& coordinates,
                              const std::vector<double>& scales,
                              const std::vector<double>& lower, const std::vector<double>& upper) {
    const std::size_t k = coordinates.size();
    HessianReport report;
    report.matrix.assign(k * k, std::numeric_limits<double>::quiet_NaN());
    // First differences (for the mixed terms) and second differences (for
    // the diagonal) of each coordinate; `toward` is +1 or -1 where only one
    // side lies within the bounds, 0 for central differences.
    std::vector<Stencil> first(k), second(k);
    for (std::size_t a = 0; a < k; ++a) {
        const std::size_t i = coordinates[a];
        double h = kRelativeStep * scales[a];
        const bool room_above = x[i] + 2.0 * h <= upper[i];
        const bool room_below = x[i] - 2.0 * h >= lower[i];
        // A step that the bounds leave no room for either way: half the larger side.
        if (!room_above && !room_below) h = 0.25 * std::fmax(upper[i] - x[i], x[i] - lower[i]);
        const double toward = room_above && room_below ? 0.0
                              : (upper[i] - x[i] >= x[i] - lower[i]) ? 1.0 : -1.0;
        // The step as the arithmetic will take it.
        h = rounded(x[i] + h) - x[i];
        report.steps.push_back(h);
        const double hh = rounded(h * h);
        if (toward == 0.0) {
            first[a] = Stencil{{h, -h, 0.0}, {1.0 / (2.0 * h), -1.0 / (2.0 * h), 0.0}, 2};
            second[a] = Stencil{{h, 0.0, -h}, {1.0 / hh, -2.0 / hh, 1.0 / hh}, 3};
        } else {
            const double s = rounded(toward * h);
            first[a] = Stencil{{s, 0.0, 0.0}, {1.0 / s, -1.0 / s, 0.0}, 2};
            second[a] = Stencil{{2.0 * s, s, 0.0}, {1.0 / hh, -2.0 / hh, 1.0 / hh}, 3};
        }
    }
    Differences d(f, x);
    for (std::size_t a = 0; a < k && !d.stopped(); ++a) {
        const std::size_t i = coordinates[a];
        double sum = 0.0;
        for (int p = 0; p < second[a].size; ++p)
            sum += rounded(second[a].weights[p] * d.at(i, second[a].offsets[p], i, 0.0));
        report.matrix[a * k + a] = sum;
        for (std::size_t b = 0; b < a && !d.stopped(); ++b) {
            const std::size_t j = coordinates[b];
            double mixed = 0.0;
            for (int p = 0; p < first[a].size; ++p)
                for (int q = 0; q < first[b].size; ++q)
                    mixed += rounded(rounded(first[a].weights[p] * first[b].weights[q]) *
                                     d.at(i, first[a].offsets[p], j, first[b].offsets[q]));
            report.matrix[a * k + b] = mixed;
            report.matrix[b * k + a] = mixed;
        }
    }
    report.evaluations = d.evaluations();
    report.complete = !d.stopped();
    if (!report.complete)
        for (double& value : report.matrix) value = std::numeric_limits<double>::quiet_NaN();
    return report;
}

}  // namespace plexor
