/*
 * Measures how far the population has spread and decides from that, the evaluation count and the
 * recent best values whether the search ends. The statistics serve two uses: the per-coordinate
 * deviations scale the random replacement points, and the geometric range feeds the stopping tests
 * and the loop records. The stopping tests return an empty optional to let the search go on. Code
 * that reads the first or last point relies on a non-empty population sorted best first.
 */
#include "core/algorithm/strict_fp.h"

#include "core/algorithm/convergence.h"

#include <cmath>
#include <limits>
#include <utility>

namespace plexor {
namespace {

// Keeps a coordinate on which every point agrees from giving log(0), and sets
// the smallest spread of the random replacement points.
constexpr double kFloor = 1e-20;

}  // namespace

void compute_parameter_stats(const Population& population, const std::vector<double>& lower,
                             const std::vector<double>& upper, ParameterStats& stats,
                             StatsScratch& scratch) {
    const std::size_t n = lower.size();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    // Every buffer is reset on each call, so the scratch can be reused without carrying over old
    // values.
    scratch.smallest.assign(n, infinity);
    scratch.largest.assign(n, -infinity);
    scratch.sum.assign(n, 0.0);
    scratch.sum_of_squares.assign(n, 0.0);
    double* smallest = scratch.smallest.data();
    double* largest = scratch.largest.data();
    double* sum = scratch.sum.data();
    double* sum_of_squares = scratch.sum_of_squares.data();
    // Points outer, coordinates inner: each coordinate still sees the points
    // in population order, but memory is read once, point by point.
    for (const Point& point : population) {
        const double* x = point.x.data();
        for (std::size_t k = 0; k < n; ++k) {
            // Two separate tests, not an else: the first point must replace both infinities.
            if (x[k] < smallest[k]) smallest[k] = x[k];
            if (x[k] > largest[k]) largest[k] = x[k];
            sum[k] += x[k];
            sum_of_squares[k] += rounded(x[k] * x[k]);
        }
    }

    const double count = static_cast<double>(population.size());
    stats.normalized_std.resize(n);
    double sum_of_terms = 0.0;
    for (std::size_t k = 0; k < n; ++k) {
        const double width = upper[k] - lower[k];
        const double mean = sum[k] / count;
        const double mean_of_squares = sum_of_squares[k] / count;
        // This divides by the count, not the count less one. For values 1 and 3 the mean is 2, the
        // mean of squares 5 and the variance 1; with a width of 4 the normalised deviation is
        // 0.25. Rounding can leave a tiny negative result, which the floor below also catches.
        const double variance = mean_of_squares - rounded(mean * mean);
        // fmax, unlike std::max, takes the floor for a NaN variance (an
        // overflowed spread), so the replacement points stay drawable.
        stats.normalized_std[k] = std::sqrt(std::fmax(variance, kFloor)) / width;
        // For the same values 1 and 3 the term is log(0.5).
        sum_of_terms += std::log((largest[k] - smallest[k]) / width + kFloor);
    }
    // The mean of logs gives the geometric mean of the relative ranges: 0.5 and 0.125 give 0.25.
    // One collapsed coordinate pulls it down sharply: 1 and 0 give about 1e-10.
    stats.geometric_range = std::exp(sum_of_terms / static_cast<double>(n));
}

ParameterStats compute_parameter_stats(const Population& population,
                                       const std::vector<double>& lower,
                                       const std::vector<double>& upper) {
    ParameterStats stats;
    StatsScratch scratch;
    compute_parameter_stats(population, lower, upper, stats, scratch);
    return stats;
}

void record_loop(std::vector<LoopRecord>& history, std::size_t loop_index,
                 std::size_t evaluations, std::size_t complexes, const Population& population,
                 double geometric_range) {
    LoopRecord record;
    record.loop_index = loop_index;
    record.evaluations = evaluations;
    record.complexes = complexes;
    record.best_f = population.front().f;
    record.worst_f = population.back().f;
    record.geometric_range = geometric_range;
    record.best_x = population.front().x;
    history.push_back(std::move(record));
}

std::optional<Termination> initial_termination(std::size_t evaluations, double geometric_range,
                                               const Config& config) {
    // The budget is tested first, so it is the reported reason when both conditions hold.
    if (evaluations >= config.max_evaluations) return Termination::max_evaluations;
    if (geometric_range <= config.parameter_epsilon) return Termination::parameter_convergence;
    return std::nullopt;
}

double objective_change(double f_old, double f_new) noexcept {
    const double d = std::fabs(f_new + f_old) * 0.5;
    // A zero mean occurs for two zeros, which count as no change, or for opposite values such as
    // -1 and 1, which count as an infinite change and so cannot pass as convergence.
    if (d == 0.0) return f_old == f_new ? 0.0 : std::numeric_limits<double>::infinity();
    // The result is a fraction, not a percentage: 100 to 99 gives 1 / 99.5, about 0.01.
    return std::fabs(f_old - f_new) / d;
}

std::optional<Termination> end_of_loop_termination(const Population& population,
                                                   std::vector<double>& best_by_loop,
                                                   std::size_t evaluations,
                                                   double geometric_range, const Config& config) {
    // Call this once per loop, as each call adds an entry to the window. The size is taken before
    // the push, so the newest value is compared with the one `kstop` loops earlier.
    const std::size_t loops_before = best_by_loop.size();
    best_by_loop.push_back(population.front().f);
    if (evaluations >= config.max_evaluations) return Termination::max_evaluations;
    if (loops_before >= config.kstop) {
        // With `kstop` 2 and bests 10, 8, 7.99, the third loop compares 10 with 7.99, a change of
        // about 0.22. The comparison is strict, so a `pcento` of 0 never stops the search here.
        if (config.pcento > objective_change(best_by_loop.front(), best_by_loop.back()))
            return Termination::objective_convergence;
        // Dropping the oldest value returns the window to its size before the push, ready for the
        // next loop.
        best_by_loop.erase(best_by_loop.begin());
    }
    if (geometric_range <= config.parameter_epsilon) return Termination::parameter_convergence;
    return std::nullopt;
}

MinimizeOutcome finish(const Population& population, std::size_t evaluations, std::size_t loops,
                       Termination termination, std::vector<LoopRecord>&& history) {
    MinimizeOutcome outcome;
    outcome.best_x = population.front().x;
    outcome.best_f = population.front().f;
    outcome.evaluations = evaluations;
    outcome.loops = loops;
    outcome.termination = termination;
    // The history is moved out, so the caller should not rely on its vector's contents afterwards.
    outcome.history = std::move(history);
    return outcome;
}

}  // namespace plexor
