/*
 * Tests the steps that create and maintain a population: drawing points within bounds, evaluating
 * them under a budget, sorting by value, and splitting into or dropping complexes. The random
 * generator is passed by reference and advances with each draw, so several tests run a second
 * generator from the same seed and compare the next values to prove how many draws were made.
 * Other tests tag points with their original position or remember their storage addresses, to
 * follow them through sorting and moving.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <vector>

#include "core/algorithm/population.h"

namespace {

using plexor::Config;
using plexor::Point;
using plexor::Population;
using plexor::PortableRandom;

// The whole population is complexes * points_per_complex points; max_evaluations may cut that
// short.
Config config_of(std::size_t complexes, std::size_t points_per_complex,
                 std::size_t max_evaluations) {
    Config config;
    config.complexes = complexes;
    config.points_per_complex = points_per_complex;
    config.simplex_size = 2;
    config.evolution_steps = 1;
    config.min_complexes = 1;
    config.kstop = 1;
    config.parameter_epsilon = 1e-3;
    config.max_evaluations = max_evaluations;
    return config;
}

// Records every point the core asks about.
struct RecordingObjective {
    // Calls are kept in order, so a test can check which point was evaluated first as well as how
    // many were.
    std::vector<std::vector<double>> calls;
    double operator()(const double* x, std::size_t n) {
        calls.emplace_back(x, x + n);
        return x[0];
    }
};

// The single coordinate holds the point's original position, which identifies it after a sort or a
// drop even when values are equal.
Population points_with_values(const std::vector<double>& values) {
    Population population;
    for (std::size_t i = 0; i < values.size(); ++i)
        population.push_back(Point{{static_cast<double>(i)}, values[i]});
    return population;
}

TEST(Population, FirstDrawnCoordinateScalesTheFirstUniformValue) {
    PortableRandom random(1);
    const std::vector<double> x = plexor::sample_uniform_point(random, {0.0, -1.0}, {10.0, 1.0});
    EXPECT_EQ(x[0], 3.900425136089325);
    // The second uniform value is stretched by the width 1 - (-1) = 2 and shifted by the lower
    // bound, giving about -0.658. Coordinates therefore take uniform values in order, one each.
    EXPECT_EQ(x[1], 0.17114841938018799 * 2.0 - 1.0);
}

TEST(Population, BudgetBelowThePopulationCutsItShort) {
    RecordingObjective recording;
    PortableRandom random(1);
    auto initial = plexor::draw_initial_population(plexor::ObjectiveFn(recording),
                                                   config_of(2, 5, 5), {0.0, 0.0}, {1.0, 1.0},
                                                   random);
    ASSERT_TRUE(initial.ok());
    EXPECT_EQ(initial.value().points.size(), 5u);
    EXPECT_EQ(initial.value().evaluations, 5u);
    // Exactly 5 * n draws were made.
    PortableRandom reference(1);
    for (int i = 0; i < 10; ++i) reference.uniform();
    // The next values agree only if both generators have advanced equally: five points of two
    // coordinates take ten values, and the five points beyond the budget take none.
    EXPECT_EQ(random.uniform(), reference.uniform());
}

TEST(Population, IncludedInitialPointIsEvaluatedFirstAndDrawsNothingWhenItIsTheBudget) {
    // The population would be 2 * 3 = 6 points, but the budget of 1 is used up by the initial
    // point.
    Config config = config_of(2, 3, 1);
    config.include_initial = true;
    config.initial_point = std::vector<double>{0.25, 0.75};
    RecordingObjective recording;
    PortableRandom random(1);
    auto initial = plexor::draw_initial_population(plexor::ObjectiveFn(recording), config,
                                                   {0.0, 0.0}, {1.0, 1.0}, random);
    ASSERT_TRUE(initial.ok());
    ASSERT_EQ(initial.value().points.size(), 1u);
    EXPECT_EQ(initial.value().points[0].x, (std::vector<double>{0.25, 0.75}));
    EXPECT_EQ(recording.calls.size(), 1u);
    // A generator that has not been drawn from still returns the first value of its seed.
    EXPECT_EQ(random.uniform(), PortableRandom(1).uniform());
}

TEST(Population, InitialPointIsIgnoredUnlessIncluded) {
    Config config = config_of(1, 3, 100);
    config.initial_point = std::vector<double>{0.25};
    RecordingObjective recording;
    PortableRandom random(3);
    auto initial = plexor::draw_initial_population(plexor::ObjectiveFn(recording), config, {0.0},
                                                   {1.0}, random);
    ASSERT_TRUE(initial.ok());
    PortableRandom reference(3);
    ASSERT_EQ(recording.calls.size(), 3u);
    // With bounds 0 and 1 a coordinate is the uniform value itself. The first call already matches
    // the first draw, so 0.25 was neither evaluated nor allowed to displace a drawn point.
    for (const std::vector<double>& call : recording.calls)
        EXPECT_EQ(call[0], static_cast<double>(reference.uniform()));
}

TEST(Population, InitialPopulationIsSortedAndAnEqualInitialPointComesFirst) {
    Config config = config_of(2, 2, 100);
    config.include_initial = true;
    config.initial_point = std::vector<double>{0.5};
    PortableRandom random(1);
    // All values tie, so the order after sorting depends on stability alone: the initial point,
    // evaluated first, has to stay in front.
    auto flat = [](const double*, std::size_t) { return 1.0; };
    auto initial =
        plexor::draw_initial_population(plexor::ObjectiveFn(flat), config, {0.0}, {1.0}, random);
    ASSERT_TRUE(initial.ok());
    ASSERT_EQ(initial.value().points.size(), 4u);
    EXPECT_EQ(initial.value().points[0].x[0], 0.5);
}

TEST(Population, NonFiniteValueStopsTheDrawingAtOnce) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    int calls = 0;
    auto failing = [&](const double*, std::size_t) { return ++calls == 3 ? nan : 1.0; };
    PortableRandom random(1);
    auto initial = plexor::draw_initial_population(plexor::ObjectiveFn(failing),
                                                   config_of(2, 5, 100), {0.0}, {1.0}, random);
    ASSERT_FALSE(initial.ok());
    EXPECT_EQ(initial.error().message(), "objective returned a non-finite value: NaN");
    // Ten points were due; the count shows that none is evaluated after the third returned NaN.
    EXPECT_EQ(calls, 3);
}

TEST(Population, SortIsStableAndPutsNegativeZeroFirst) {
    Population population = points_with_values({2.0, 0.0, 1.0, -0.0, 1.0, -1.0, 0.0});
    plexor::sort_by_value(population);
    std::vector<double> order;
    for (const Point& point : population) order.push_back(point.x[0]);
    // Positions in sorted order: -1 at 5, -0.0 at 3, the zeros at 1 and 6, the ones at 2 and 4,
    // then 2 at 0. A plain less-than treats -0.0 and 0.0 as equal and would leave 1 ahead of 3.
    EXPECT_EQ(order, (std::vector<double>{5, 3, 1, 6, 2, 4, 0}));
    // -0.0 == 0.0 holds, so only the sign bit can tell which zero came second.
    EXPECT_TRUE(std::signbit(population[1].f));
}

TEST(Population, ComplexesInterleaveTheRanks) {
    // Complex 1 of 3 holds ranks 1, 4, 7.
    EXPECT_EQ(plexor::member_index(1, 0, 3), 1u);
    // The arguments are the complex, the position within it and the number of complexes, the first
    // two counted from 0: 1 + 1 * 3 = 4.
    EXPECT_EQ(plexor::member_index(1, 1, 3), 4u);
    EXPECT_EQ(plexor::member_index(1, 2, 3), 7u);
}

TEST(Population, AssignPointReusesTheCoordinateStorage) {
    Point point{{1.0, 2.0, 3.0}, 6.0};
    const double* storage = point.x.data();
    const double replacement[] = {4.0, 5.0, 6.0};
    plexor::assign_point(point, replacement, 3, 15.0);
    EXPECT_EQ(point.x, (std::vector<double>{4.0, 5.0, 6.0}));
    EXPECT_EQ(point.f, 15.0);
    // An unchanged address shows that the new coordinates were written into the existing vector,
    // without a new allocation.
    EXPECT_EQ(point.x.data(), storage);
}

TEST(Population, DroppingTheLastComplexMovesTheOtherPoints) {
    Population population = points_with_values({0, 1, 2, 3, 4, 5});  // 3 complexes of 2
    // The addresses must be noted before the population is moved away. Moving a vector hands over
    // its buffer, while copying allocates another, so equal addresses afterwards prove a move.
    std::vector<const double*> storage;
    for (const Point& point : population) storage.push_back(point.x.data());
    const Population kept = plexor::drop_last_complex(std::move(population), 3, 2);
    ASSERT_EQ(kept.size(), 4u);
    // The last of three complexes holds ranks 2 and 2 + 3 = 5. The others close up in their old
    // order, so a sorted population stays sorted.
    const std::vector<std::size_t> from = {0, 1, 3, 4};
    for (std::size_t i = 0; i < kept.size(); ++i) {
        EXPECT_EQ(kept[i].f, static_cast<double>(from[i]));
        EXPECT_EQ(kept[i].x.data(), storage[from[i]]) << "point " << from[i] << " was copied";
    }
}

TEST(Population, DroppingFromAPopulationOfTheWrongSizeIsAnInternalFault) {
    // Five points cannot be 3 complexes of 2. This is reported by an exception rather than an
    // error result.
    EXPECT_THROW(plexor::drop_last_complex(points_with_values({0, 1, 2, 3, 4}), 3, 2),
                 std::logic_error);
}

TEST(Population, SizeSaturatesInsteadOfWrapping) {
    const std::size_t largest = std::numeric_limits<std::size_t>::max();
    EXPECT_EQ(plexor::population_size(config_of(4, 9, 1)), 36u);
    // The product is about one and a half times the largest size_t; wrapped around, it would look
    // like a smaller population.
    EXPECT_EQ(plexor::population_size(config_of(largest / 2, 3, 1)), largest);
}

}  // namespace
