// When a run stops, and the record of its progress.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/algorithm/options.h"
#include "core/algorithm/outcome.h"
#include "core/algorithm/population.h"

namespace plexor {

struct ParameterStats {
    // Per parameter: the population's standard deviation over the bound width.
    std::vector<double> normalized_std;
    // Geometric mean over the parameters of the population's extent over the
    // bound width.
    double geometric_range = 0.0;
};

// Per-parameter running values of one pass over the population, kept by the
// search so that the statistics of every loop allocate nothing.
struct StatsScratch {
    std::vector<double> smallest;
    std::vector<double> largest;
    std::vector<double> sum;
    std::vector<double> sum_of_squares;
};

// Reads the population in its current order and leaves it unchanged.
void compute_parameter_stats(const Population& population, const std::vector<double>& lower,
                             const std::vector<double>& upper, ParameterStats& stats,
                             StatsScratch& scratch);
ParameterStats compute_parameter_stats(const Population& population,
                                       const std::vector<double>& lower,
                                       const std::vector<double>& upper);

// Appends one history row; the population must be sorted and non-empty.
void record_loop(std::vector<LoopRecord>& history, std::size_t loop_index,
                 std::size_t evaluations, std::size_t complexes, const Population& population,
                 double geometric_range);

// The tests after the initial population: budget, then parameters.
std::optional<Termination> initial_termination(std::size_t evaluations, double geometric_range,
                                               const Config& config);

// The relative change between two best values, as the objective test sees it.
double objective_change(double f_old, double f_new) noexcept;

// The tests at the end of a loop, in their order of precedence: budget,
// objective, parameters. Appends the loop's best value to `best_by_loop` and,
// once the window is full and the objective has not converged, drops its
// oldest entry.
std::optional<Termination> end_of_loop_termination(const Population& population,
                                                   std::vector<double>& best_by_loop,
                                                   std::size_t evaluations,
                                                   double geometric_range, const Config& config);

// The outcome of a finished run; the history moves into it.
MinimizeOutcome finish(const Population& population, std::size_t evaluations, std::size_t loops,
                       Termination termination, std::vector<LoopRecord>&& history);

}  // namespace plexor
