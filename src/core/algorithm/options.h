// Search options as they arrive from R, and their resolution into a checked
// configuration.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "core/algorithm/minimize_error.h"
#include "core/algorithm/result.h"

namespace plexor {

struct Point;

// A driver's own end-of-loop test, asked after the search's own tests held
// none: the search's records so far (record 0 the initial population) and
// its population, sorted. True ends the search as stagnant.
using LoopStop = std::function<bool(const std::vector<LoopRecord>& history,
                                    const std::vector<Point>& population)>;

struct SearchOptions {
    std::int32_t max_evaluations = 0;
    std::int32_t kstop = 0;
    double pcento = 0.0;
    std::int32_t seed = 0;
    std::int32_t complexes = 0;
    std::optional<std::int32_t> points_per_complex;
    std::optional<std::int32_t> simplex_size;
    std::optional<std::int32_t> evolution_steps;
    std::optional<std::int32_t> min_complexes;
    bool include_initial = false;
    std::optional<std::vector<double>> initial_point;
    double parameter_epsilon = 0.0;
    // None in the search of the Parts; a driver's addition (stagnation.h).
    LoopStop loop_stop;
};

// Every field is set and checked; the rest of the core relies on it.
struct Config {
    std::size_t max_evaluations = 0;
    std::size_t complexes = 0;
    std::size_t points_per_complex = 0;
    std::size_t simplex_size = 0;
    std::size_t evolution_steps = 0;
    std::size_t min_complexes = 0;
    std::size_t kstop = 0;
    double pcento = 0.0;
    double parameter_epsilon = 0.0;
    std::int32_t seed = 0;
    bool include_initial = false;
    std::optional<std::vector<double>> initial_point;
};

// The counts of a search of n parameters with the defaults of the absent
// ones applied (2n + 1 points per complex, n + 1 points per simplex, as many
// evolution steps as points, no fewer complexes than at the start), before
// any check. In 64 bits: the defaults can leave the 32-bit range for very long
// bound vectors, and a negative count stays negative.
struct ResolvedCounts {
    std::int64_t complexes = 0;
    std::int64_t points_per_complex = 0;
    std::int64_t simplex_size = 0;
    std::int64_t evolution_steps = 0;
    std::int64_t min_complexes = 0;
};

ResolvedCounts resolve_counts(const SearchOptions& options, std::size_t n);

// Applies the defaults of the absent counts and makes every check in its fixed
// order; the first failing check is the result.
Result<Config, MinimizeError> resolve_config(const SearchOptions& options,
                                             const std::vector<double>& lower,
                                             const std::vector<double>& upper);

}  // namespace plexor
