// The search's points, their order, and the interleaved complexes read from them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <utility>
#include <vector>

#include "core/algorithm/minimize_error.h"
#include "core/objective/objective.h"
#include "core/algorithm/options.h"
#include "core/algorithm/random.h"
#include "core/algorithm/result.h"

namespace plexor {

struct Point {
    std::vector<double> x;
    double f = 0.0;  // always finite
};

// Exchanges the coordinate buffers rather than moving them through a third
// point: complexes are re-sorted by swaps.
inline void swap(Point& a, Point& b) noexcept {
    a.x.swap(b.x);
    std::swap(a.f, b.f);
}

// Sorted ascending by f between loops.
using Population = std::vector<Point>;

struct InitialPopulation {
    Population points;  // sorted
    std::size_t evaluations = 0;
};

// Member j of complex k among c complexes. Complexes are views through this
// map, never copies: complex k holds the points of ranks k, k + c, k + 2c, ...
inline std::size_t member_index(std::size_t k, std::size_t j, std::size_t c) noexcept {
    return j * c + k;
}

// Coordinate i is u * (upper_i - lower_i) + lower_i for one uniform draw u,
// drawn in coordinate order.
std::vector<double> sample_uniform_point(PortableRandom& random, const std::vector<double>& lower,
                                         const std::vector<double>& upper);

// The initial point (when included) and then uniform points, each evaluated as
// soon as it is drawn, until the population is full or the budget is spent.
Result<InitialPopulation, MinimizeError> draw_initial_population(ObjectiveFn objective,
                                                                 const Config& config,
                                                                 const std::vector<double>& lower,
                                                                 const std::vector<double>& upper,
                                                                 PortableRandom& random);

// The points that `draw_initial_population` evaluates, in the same order and
// from the same draws, drawn before any of them is evaluated: the initial
// point first when included, then uniform points, min(complexes *
// points_per_complex, max_evaluations) in all.
std::vector<std::vector<double>> draw_initial_points(const Config& config,
                                                     const std::vector<double>& lower,
                                                     const std::vector<double>& upper,
                                                     PortableRandom& random);

// Scratch of the population sort, kept by the search so that the sort of
// every loop allocates nothing.
struct SortBuffer {
    std::vector<std::pair<std::int64_t, std::size_t>> ranked;  // totalOrder key, index
    Population spare;  // receives the points in their new order
};

// Stable, ascending in f by the IEEE 754 totalOrder (-0 before +0).
void sort_by_value(Population& population, SortBuffer& buffer);
void sort_by_value(Population& population);

// The totalOrder key: the bit pattern as a signed integer, with the non-sign
// bits inverted for negative values, so integer order is totalOrder.
inline std::int64_t total_order_key(double value) noexcept {
    std::int64_t bits = 0;
    std::memcpy(&bits, &value, sizeof bits);
    return bits < 0 ? bits ^ std::numeric_limits<std::int64_t>::max() : bits;
}

// True when a ranks strictly before b in totalOrder.
inline bool ranks_before(double a, double b) noexcept {
    return total_order_key(a) < total_order_key(b);
}

// Reuses the point's coordinate storage.
void assign_point(Point& point, const double* x, std::size_t n, double f);

// Consumes c complexes of q points (c >= 2) and returns the c - 1 better ones,
// in the complex layout for c - 1. Points are moved, never copied.
Population drop_last_complex(Population&& population, std::size_t complexes,
                             std::size_t points_per_complex);

// complexes * points_per_complex, saturated at the largest size_t: a product
// that does not fit can never be reached by a budget, so it is never allocated.
std::size_t population_size(const Config& config) noexcept;

// The memory of `points` points of n coordinates each, saturated at the
// largest size_t.
std::size_t population_bytes(std::size_t points, std::size_t n) noexcept;

}  // namespace plexor
