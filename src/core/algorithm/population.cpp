/*
 * Sizes, draws, sorts and shrinks the population, a flat vector of points. draw_initial_population
 * evaluates each point as soon as it is drawn and returns the points sorted by value, while
 * draw_initial_points only lists the coordinates, in drawing order. Both take their points from
 * the shared random stream through sample_uniform_point, so the order of draws decides which
 * points a seed gives. drop_last_complex relies on the sorted order, in which the complexes are
 * interleaved.
 */
#include "core/algorithm/strict_fp.h"

#include "core/algorithm/population.h"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace plexor {
// Returns the largest std::size_t instead of wrapping, so that taking the minimum with the budget
// still yields the budget. The test for zero guards the division.
std::size_t population_size(const Config& config) noexcept {
    const std::size_t limit = std::numeric_limits<std::size_t>::max();
    if (config.points_per_complex != 0 && config.complexes > limit / config.points_per_complex)
        return limit;
    return config.complexes * config.points_per_complex;
}

// Counts the Point objects and their coordinates, without any overhead of the allocator. The first
// test keeps `per_point` from overflowing, the second the final product; either way the result
// stops at the largest std::size_t.
std::size_t population_bytes(std::size_t points, std::size_t n) noexcept {
    const std::size_t limit = std::numeric_limits<std::size_t>::max();
    if (n > (limit - sizeof(Point)) / sizeof(double)) return limit;
    const std::size_t per_point = sizeof(Point) + n * sizeof(double);
    if (points != 0 && per_point > limit / points) return limit;
    return points * per_point;
}

// Takes one draw per parameter, in index order. With bounds 2 and 10, a draw of 0.25 gives 0.25 *
// 8 + 2 = 4.
std::vector<double> sample_uniform_point(PortableRandom& random, const std::vector<double>& lower,
                                         const std::vector<double>& upper) {
    std::vector<double> x(lower.size());
    for (std::size_t i = 0; i < x.size(); ++i) {
        const double u = random.uniform();
        // An algebraically equal form can differ in the last bits, which would change the points
        // of a given seed.
        x[i] = rounded(u * (upper[i] - lower[i])) + lower[i];
    }
    return x;
}

Result<InitialPopulation, MinimizeError> draw_initial_population(ObjectiveFn objective,
                                                                 const Config& config,
                                                                 const std::vector<double>& lower,
                                                                 const std::vector<double>& upper,
                                                                 PortableRandom& random) {
    const std::size_t n = lower.size();
    // A budget below the full population ends the run after this population,
    // so room beyond the budget would never be used.
    const std::size_t target = std::min(population_size(config), config.max_evaluations);
    // The population is the search's largest holding: when memory runs short,
    // it runs short here, and the user learns how large the population is.
    // Only the allocations are guarded, not the objective's calls.
    auto out_of_memory = [&] {
        return MinimizeError::population_allocation(target, n, population_bytes(target, n));
    };
    InitialPopulation initial;
    try {
        // With all the room taken here, the push_back in the loop never reallocates.
        initial.points.reserve(target);
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    }
    while (initial.points.size() < target) {
        // The initial point, when included, is evaluated before any draw.
        std::vector<double> x;
        // Each point's coordinates are an allocation of their own, so memory can still run out
        // after the reserve.
        try {
            x = config.include_initial && initial.points.empty()
                    ? *config.initial_point
                    : sample_uniform_point(random, lower, upper);
        } catch (const std::bad_alloc&) {
            return out_of_memory();
        }
        const double f = objective(x.data(), n);
        ++initial.evaluations;
        // A single NaN or infinity ends the whole draw, and the points evaluated so far are
        // discarded.
        if (!std::isfinite(f)) return MinimizeError::non_finite_objective(f);
        initial.points.push_back(Point{std::move(x), f});  // within the reserved room
    }
    // Sorting allocates its own buffer, hence the second guard.
    try {
        if (initial.points.size() >= 2) sort_by_value(initial.points);
    } catch (const std::bad_alloc&) {
        return out_of_memory();
    }
    return initial;
}

std::vector<std::vector<double>> draw_initial_points(const Config& config,
                                                     const std::vector<double>& lower,
                                                     const std::vector<double>& upper,
                                                     PortableRandom& random) {
    // The same cap as in draw_initial_population: 2 complexes of 7 points with a budget of 10 give
    // 10 points. An included initial point takes one of these places and uses no draw.
    const std::size_t target = std::min(population_size(config), config.max_evaluations);
    std::vector<std::vector<double>> points;
    points.reserve(target);
    if (config.include_initial && target > 0) points.push_back(*config.initial_point);
    while (points.size() < target) points.push_back(sample_uniform_point(random, lower, upper));
    return points;
}

// Values 3, 1, 2 rank as indices 1, 2, 0, and the points are moved in that order. Passing the same
// buffer again reuses its storage; after the call `spare` holds moved-from points whose contents
// mean nothing.
void sort_by_value(Population& population, SortBuffer& buffer) {
    const std::size_t size = population.size();
    // A key paired with its index never ties, so the plain sort of the pairs
    // gives the order of a stable sort of the points.
    auto& ranked = buffer.ranked;
    ranked.resize(size);
    for (std::size_t i = 0; i < size; ++i) ranked[i] = {total_order_key(population[i].f), i};
    std::sort(ranked.begin(), ranked.end());
    Population& spare = buffer.spare;
    spare.resize(size);
    // Each index occurs once in `ranked`, so no point is moved twice.
    for (std::size_t i = 0; i < size; ++i) spare[i] = std::move(population[ranked[i].second]);
    population.swap(spare);
}

void sort_by_value(Population& population) {
    SortBuffer buffer;
    sort_by_value(population, buffer);
}

// `x` must not point into `point.x`, because assign may overwrite or release that storage while
// reading.
void assign_point(Point& point, const double* x, std::size_t n, double f) {
    point.x.assign(x, x + n);
    point.f = f;
}

// In the sorted population, point j of complex k sits at j * complexes + k, so the last complex
// owns the final place of each band. With 3 complexes of 2 points, indices 0, 1, 3, 4 stay and 2,
// 5 go; the rest remain sorted.
Population drop_last_complex(Population&& population, std::size_t complexes,
                             std::size_t points_per_complex) {
    // Thrown before any point is moved, so the caller's population is still whole.
    if (complexes < 2 || population.size() != complexes * points_per_complex)
        throw std::logic_error("population has expected size");
    Population kept;
    kept.reserve((complexes - 1) * points_per_complex);
    for (std::size_t j = 0; j < points_per_complex; ++j) {
        const auto band = population.begin() + static_cast<std::ptrdiff_t>(j * complexes);
        std::move(band, band + static_cast<std::ptrdiff_t>(complexes - 1),
                  std::back_inserter(kept));
    }
    // Leaves the caller's vector empty rather than full of moved-from points.
    population = Population();
    return kept;
}

}  // namespace plexor
