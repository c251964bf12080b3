/*
 * Turns the options of a call into a Config, or into the error of the first check that fails.
 * resolve_config checks the bounds first, then the initial point, then the options that stand
 * alone; only then does resolve_counts fill in the absent counts, which are checked against each
 * other. The counts stay signed 64-bit until all checks have passed, and the casts to std::size_t
 * at the end rely on that. `loop_stop` is not carried over into the Config.
 */
#include "core/algorithm/options.h"

#include <cmath>
#include <cstdint>

#include "core/algorithm/simplex_position.h"

namespace plexor {
namespace {

// The bounds themselves count as inside. NaN needs the isfinite test, since both comparisons are
// false for it.
bool outside(double x, double lower, double upper) {
    return !std::isfinite(x) || x < lower || x > upper;
}

// Comparisons stay signed so that a negative count fails the same check as
// zero.
std::int64_t or_default(const std::optional<std::int32_t>& given, std::int64_t fallback) {
    // Only an absent option takes the fallback. A given 0 is kept and fails its check later,
    // instead of quietly becoming the default.
    return given ? static_cast<std::int64_t>(*given) : fallback;
}

}  // namespace

// For n = 3 with all counts absent this gives 7 points per complex, 4 points per simplex and 7
// evolution steps. The steps follow the resolved number of points, so a given 20 points per
// complex also means 20 steps.
ResolvedCounts resolve_counts(const SearchOptions& options, std::size_t n) {
    const auto n64 = static_cast<std::int64_t>(n);
    ResolvedCounts counts;
    counts.complexes = options.complexes;
    counts.points_per_complex = or_default(options.points_per_complex, 2 * n64 + 1);
    counts.simplex_size = or_default(options.simplex_size, n64 + 1);
    counts.evolution_steps = or_default(options.evolution_steps, counts.points_per_complex);
    counts.min_complexes = or_default(options.min_complexes, options.complexes);
    return counts;
}

Result<Config, MinimizeError> resolve_config(const SearchOptions& options,
                                             const std::vector<double>& lower,
                                             const std::vector<double>& upper) {
    // Has to come before the loop below, which indexes `upper` by the length of `lower`.
    if (lower.size() != upper.size())
        return MinimizeError::bounds_length_mismatch(lower.size(), upper.size());
    const std::size_t n = lower.size();
    if (n == 0) return MinimizeError::empty_bounds();
    for (std::size_t i = 0; i < n; ++i) {
        // Equal bounds are rejected too, so each parameter has a width above zero.
        if (!std::isfinite(lower[i]) || !std::isfinite(upper[i]) || !(lower[i] < upper[i]))
            return MinimizeError::invalid_bounds(i, lower[i], upper[i]);
    }

    // A given point is checked even when `include_initial` is false.
    if (options.initial_point) {
        const std::vector<double>& point = *options.initial_point;
        if (point.size() != n) return MinimizeError::initial_point_length(point.size(), n);
        for (std::size_t i = 0; i < n; ++i) {
            // Reports the parameter's index and its bounds, under the same kind as a bad pair of
            // bounds.
            if (outside(point[i], lower[i], upper[i]))
                return MinimizeError::invalid_bounds(i, lower[i], upper[i]);
        }
    }

    if (options.max_evaluations < 1)
        return MinimizeError::invalid_config("max_evaluations must be greater than zero");
    if (options.kstop < 1 || options.kstop > 9)
        return MinimizeError::invalid_config(
            "kstop must be in 1..=9 for Orvel Fortran compatibility");
    // Zero is allowed here, whereas `parameter_epsilon` below must be above zero.
    if (!std::isfinite(options.pcento) || options.pcento < 0.0)
        return MinimizeError::invalid_config("pcento must be finite and non-negative");
    if (options.complexes < 1)
        return MinimizeError::invalid_config("complexes must be greater than zero");
    if (!std::isfinite(options.parameter_epsilon) || options.parameter_epsilon <= 0.0)
        return MinimizeError::invalid_config("parameter_epsilon must be finite and positive");

    const ResolvedCounts counts = resolve_counts(options, n);
    const std::int64_t points_per_complex = counts.points_per_complex;
    const std::int64_t simplex_size = counts.simplex_size;
    const std::int64_t evolution_steps = counts.evolution_steps;
    const std::int64_t min_complexes = counts.min_complexes;

    if (points_per_complex < 2)
        return MinimizeError::invalid_config("points_per_complex must be at least 2");
    // A default can fail here as well: with n = 5 and 3 points per complex given, the absent
    // simplex_size becomes 6, which exceeds 3.
    if (simplex_size < 2 || simplex_size > points_per_complex)
        return MinimizeError::invalid_config("simplex_size must be in 2..=points_per_complex");
    if (evolution_steps < 1)
        return MinimizeError::invalid_config("evolution_steps must be greater than zero");
    if (min_complexes < 1 || min_complexes > options.complexes)
        return MinimizeError::invalid_config("min_complexes must be in 1..=complexes");
    // The drawing of the population dereferences `initial_point` on the strength of this check.
    if (options.include_initial && !options.initial_point)
        return MinimizeError::invalid_config("include_initial requires initial_point");
    // A selection of fewer than all points draws until it holds simplex_size
    // distinct positions; beyond the positions that draws reach it never would.
    if (simplex_size < points_per_complex) {
        const auto q = static_cast<std::size_t>(points_per_complex);
        const auto s = static_cast<std::size_t>(simplex_size);
        const std::size_t reachable = reachable_positions(q, s);
        // When the simplex takes all points of the complex this test is skipped, as nothing has to
        // be drawn.
        if (reachable < s) return MinimizeError::simplex_out_of_reach(s, q, reachable);
    }

    // Each count cast below is at least 1 by now, so no negative value can wrap to a huge one.
    Config config;
    config.max_evaluations = static_cast<std::size_t>(options.max_evaluations);
    config.complexes = static_cast<std::size_t>(options.complexes);
    config.points_per_complex = static_cast<std::size_t>(points_per_complex);
    config.simplex_size = static_cast<std::size_t>(simplex_size);
    config.evolution_steps = static_cast<std::size_t>(evolution_steps);
    config.min_complexes = static_cast<std::size_t>(min_complexes);
    config.kstop = static_cast<std::size_t>(options.kstop);
    config.pcento = options.pcento;
    config.parameter_epsilon = options.parameter_epsilon;
    config.seed = options.seed;
    config.include_initial = options.include_initial;
    config.initial_point = options.initial_point;
    return config;
}

}  // namespace plexor
