/*
 * Pins down one evolution step of a complex together with its random parts, the choice of simplex
 * positions and the Gaussian point. Scripted objective values decide which branch a step takes, so
 * the replaced point, its new rank and the evaluation count can be worked out by hand. Random
 * results are checked against a second generator with the same seed that repeats the expected
 * draws, which makes the number and order of draws part of the tested behaviour. Coordinates are
 * mostly compared exactly, so the expected expressions must keep their order of operations.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>
#include <utility>
#include <vector>

#include "core/algorithm/cce.h"

namespace {

using plexor::CceContext;
using plexor::CceWorkspace;
using plexor::Config;
using plexor::Point;
using plexor::Population;
using plexor::PortableRandom;

// Uses a fresh workspace for each call, so no marks of an earlier selection can influence the
// result.
std::vector<std::size_t> select(PortableRandom& random, std::size_t q, std::size_t s) {
    CceWorkspace workspace;
    plexor::select_simplex(random, q, s, workspace);
    return workspace.positions;
}

// True when `random` has made exactly `draws` uniform draws since seeding.
bool has_drawn(PortableRandom& random, std::int32_t seed, int draws) {
    PortableRandom reference(seed);
    for (int i = 0; i < draws; ++i) reference.uniform();
    // Two matching draws make a chance agreement at the wrong place unlikely. The check itself
    // advances `random` by two draws, so it has to be the last use of that generator.
    return random.uniform() == reference.uniform() && random.uniform() == reference.uniform();
}

TEST(SelectSimplex, PositionsOfSeedOne) {
    {
        PortableRandom random(1);  // draws give 1, 0, 2
        EXPECT_EQ(select(random, 5, 3), (std::vector<std::size_t>{0, 1, 2}));
        EXPECT_TRUE(has_drawn(random, 1, 3));
    }
    {
        PortableRandom random(1);  // draws give 2, 0, 3, 6, 0, 4: the second 0 is discarded
        EXPECT_EQ(select(random, 9, 5), (std::vector<std::size_t>{0, 2, 3, 4, 6}));
        EXPECT_TRUE(has_drawn(random, 1, 6));
    }
}

// With s equal to q there is nothing to choose. The step tests whose simplex is the whole complex
// rely on this: their generator is still at its start when a random point is drawn.
TEST(SelectSimplex, WholeComplexDrawsNothing) {
    PortableRandom random(1);
    EXPECT_EQ(select(random, 4, 4), (std::vector<std::size_t>{0, 1, 2, 3}));
    EXPECT_TRUE(has_drawn(random, 1, 0));
}

TEST(SelectSimplex, DrawOfExactlyOneIsConsumedAndDiscarded) {
    // Seed 46169 serves 1.0 at its 46th draw, which would be position q.
    constexpr std::int32_t seed = 46169;
    // One generator stands just before the draw of 1.0 and the other just after it. Equal
    // selections and an equal next draw show that the 1.0 cost one draw and had no other effect.
    PortableRandom at_one(seed);
    PortableRandom past_one(seed);
    for (int i = 0; i < 45; ++i) at_one.uniform();
    for (int i = 0; i < 46; ++i) past_one.uniform();
    const std::vector<std::size_t> with_one = select(at_one, 5, 3);
    EXPECT_EQ(with_one, select(past_one, 5, 3));
    EXPECT_EQ(with_one.size(), 3u);
    EXPECT_EQ(at_one.uniform(), past_one.uniform());
}

// The selection rule in its plainest form: draw, map through the inverse
// trapezoid, drop positions outside the complex and repeats, sort at the end.
std::vector<std::size_t> reference_select(PortableRandom& random, std::size_t q, std::size_t s) {
    // Low positions, the better points, are favoured: position p has the chance 2 (q - p) / (q (q
    // + 1)). For q = 5 that is 1/3 for position 0 and 1/15 for position 4.
    const double a = static_cast<double>(q) + 0.5;
    const double w = static_cast<double>(q + 1) * static_cast<double>(q);
    std::vector<bool> taken(q, false);
    std::vector<std::size_t> positions;
    // Ends only once s different positions are found, so s must not exceed q.
    while (positions.size() < s) {
        const double u = random.uniform();
        // For q = 5 and u = 0.5 this is 30.25 - 15 = 15.25, and 5.5 - 3.905 = 1.595 truncates to
        // position 1. For u = 1 it is 0.25, which gives 5, one past the last position.
        const double square = plexor::rounded(a * a) - plexor::rounded(u * w);
        const auto p = static_cast<std::int64_t>(a - std::sqrt(square));
        // The range has to be tested before taken[p] is read. A rejected draw stays consumed,
        // which the comparison of the generators depends on.
        if (p < 0 || p >= static_cast<std::int64_t>(q) || taken[p]) continue;
        taken[p] = true;
        positions.push_back(static_cast<std::size_t>(p));
    }
    std::sort(positions.begin(), positions.end());
    return positions;
}

TEST(SelectSimplex, AgreesWithThePlainRuleOnSmallAndLargeComplexes) {
    // Up to 64 points and beyond take different paths; one workspace serves
    // many steps, as in a search.
    const std::pair<std::size_t, std::size_t> shapes[] = {{2, 1},  {5, 3},   {21, 11}, {63, 62},
                                                          {64, 33}, {64, 63}, {65, 33}, {65, 64},
                                                          {201, 101}};
    for (const auto& [q, s] : shapes) {
        for (std::int32_t seed : {1, 7, 46169}) {
            PortableRandom random(seed);
            PortableRandom reference(seed);
            CceWorkspace workspace;
            for (int step = 0; step < 200; ++step) {
                plexor::select_simplex(random, q, s, workspace);
                ASSERT_EQ(workspace.positions, reference_select(reference, q, s))
                    << "q " << q << ", s " << s << ", seed " << seed << ", step " << step;
            }
            // An equal next draw shows that both sides also consumed the same number of draws,
            // discarded ones included.
            EXPECT_EQ(random.uniform(), reference.uniform());
        }
    }
}

TEST(SelectSimplex, WrappedGenerationForgetsStaleMarks) {
    // Large complexes mark taken positions with a generation stamp.
    constexpr std::size_t q = 70;
    PortableRandom random(1);
    CceWorkspace workspace;
    workspace.marks.assign(q, 0);
    for (std::size_t p = 0; p < q; p += 2) workspace.marks[p] = 1;  // stamps of generation 1
    // The next generation wraps around. The even positions carry the stamp 1 set above and would
    // count as taken in the new generation 1 if the marks were not cleared.
    workspace.mark_generation = std::numeric_limits<std::uint32_t>::max();
    plexor::select_simplex(random, q, 3, workspace);
    EXPECT_EQ(workspace.mark_generation, 1u);
    PortableRandom fresh(1);
    EXPECT_EQ(workspace.positions, select(fresh, q, 3));
}

TEST(GaussianPoint, OverflowingSpreadDrawsTheCoordinateUniformly) {
    // Coordinate 0 has a usable spread, coordinate 1 an infinite one.
    PortableRandom random(1);
    std::vector<double> candidate(2);
    const double focus[] = {5.0, 5.0};
    plexor::gaussian_point(random, focus, {0.1, std::numeric_limits<double>::infinity()},
                           {0.0, 0.0}, {10.0, 10.0}, candidate);
    // The first Gaussian deviate of seed 1 takes two uniform draws; the third
    // draw becomes coordinate 1 in the form of the initial sampling.
    PortableRandom reference(1);
    reference.uniform();
    reference.uniform();
    const double third = reference.uniform();
    // The deviate is a float widened to double. It is scaled by the spread, then by the width of
    // the range, and added to the focus: about 5 - 1.1475 = 3.8525.
    EXPECT_EQ(candidate[0], (static_cast<double>(-1.1475273f) * 0.1) * 10.0 + 5.0);
    EXPECT_EQ(candidate[1], third * 10.0 + 0.0);
}

TEST(GaussianPoint, OverflowingWidthTakesOneUniformDrawPerCoordinate) {
    PortableRandom random(1);
    std::vector<double> candidate(3);
    const double focus[] = {0.0, 0.0, 0.0};
    // The width 1e308 - (-1e308) exceeds the largest double and becomes infinite, so the
    // coordinates are drawn uniformly even though their spreads are zero.
    plexor::gaussian_point(random, focus, {0.0, 0.0, 0.0}, {-1e308, -1e308, -1e308},
                           {1e308, 1e308, 1e308}, candidate);
    EXPECT_TRUE(has_drawn(random, 1, 3));
}

TEST(GaussianPoint, CoordinatesAreRedrawnIntoTheBounds) {
    PortableRandom random(5);
    std::vector<double> candidate(2);
    const double focus[] = {0.0, 1.0};  // on the bounds, so about half the draws fail
    for (int i = 0; i < 500; ++i) {
        // The second spread is relative to a width of 2, so its deviation of 4 is twice the range
        // and redraws are frequent. Values on a bound are allowed.
        plexor::gaussian_point(random, focus, {0.5, 2.0}, {0.0, -1.0}, {1.0, 1.0}, candidate);
        EXPECT_TRUE(candidate[0] >= 0.0 && candidate[0] <= 1.0);
        EXPECT_TRUE(candidate[1] >= -1.0 && candidate[1] <= 1.0);
    }
}

// Returns the scripted values in turn and records every point it is given.
struct ScriptedObjective {
    explicit ScriptedObjective(std::vector<double> scripted) : values(std::move(scripted)) {}
    std::vector<double> values;
    std::vector<std::vector<double>> calls;
    double operator()(const double* x, std::size_t n) {
        calls.emplace_back(x, x + n);
        // The call is recorded first, hence the - 1. at() throws when a step makes more calls than
        // were scripted, so a surplus evaluation cannot go unnoticed.
        return values.at(calls.size() - 1);
    }
};

// One complex (or several) of 1-D points in [0, 1] with the given values.
struct StepBench {
    Config config;
    std::vector<double> lower{0.0};
    std::vector<double> upper{1.0};
    PortableRandom random{1};
    CceWorkspace workspace;
    Population population;
    std::vector<double> normalized_std{0.3};

    // The tests list the points from lowest to highest value. `f` needs an entry for each `x`, and
    // the number of points should be a multiple of `complexes`.
    StepBench(std::vector<double> x, std::vector<double> f, std::size_t simplex_size,
              std::size_t complexes = 1) {
        for (std::size_t i = 0; i < x.size(); ++i) population.push_back(Point{{x[i]}, f[i]});
        config.complexes = complexes;
        config.points_per_complex = x.size() / complexes;
        config.simplex_size = simplex_size;
        // Far more than the few evaluations of one step, so only tests that lower it meet the
        // limit.
        config.max_evaluations = 1000;
        workspace = CceWorkspace(1, config.points_per_complex);
    }

    // `evaluations` is the count before the step and the result is the count after it: starting at
    // 10, a step with two calls returns 12.
    plexor::Result<std::size_t, plexor::MinimizeError> step(ScriptedObjective& objective,
                                                             std::size_t evaluations = 0,
                                                             std::size_t complex = 0) {
        CceContext context{plexor::ObjectiveFn(objective), config, lower, upper, random,
                           workspace};
        return plexor::cce_step(population, complex, config.complexes, normalized_std,
                                evaluations, context);
    }

    std::vector<double> values() const {
        std::vector<double> f;
        for (const Point& point : population) f.push_back(point.f);
        return f;
    }
    std::vector<double> coordinates() const {
        std::vector<double> x;
        for (const Point& point : population) x.push_back(point.x[0]);
        return x;
    }
};

TEST(CceStep, TwoPointsReflectThenContract) {
    StepBench bench({0.6, 0.5}, {1.0, 2.0}, 2);
    // The reflection at about 0.7 scores 3.0, worse than the worst value 2.0, so the contraction
    // at about 0.55 is tried. Its 1.5 replaces the 2.0 and stays behind the 1.0.
    ScriptedObjective objective{{3.0, 1.5}};
    auto result = bench.step(objective, 10);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), 12u);
    ASSERT_EQ(objective.calls.size(), 2u);
    // Computed rather than written as 0.1, because the difference of these two doubles is not
    // exactly the double 0.1.
    const double step = 0.6 - 0.5;
    EXPECT_EQ(objective.calls[0][0], (step + step) + 0.5);  // 2 (x0 - x1) + x1
    EXPECT_EQ(objective.calls[1][0], step * 0.5 + 0.5);     // (x0 - x1) / 2 + x1
    EXPECT_EQ(bench.values(), (std::vector<double>{1.0, 1.5}));
    EXPECT_EQ(bench.coordinates()[1], step * 0.5 + 0.5);
}

TEST(CceStep, CentroidMultipliesByTheReciprocal) {
    StepBench bench({0.1, 0.7, 0.3, 0.5}, {1.0, 2.0, 3.0, 4.0}, 4);
    ScriptedObjective objective{{0.5}};
    ASSERT_TRUE(bench.step(objective).ok());
    const double sum = (0.1 + 0.7) + 0.3;
    // Guards the test itself: if both forms gave the same double for these coordinates, the exact
    // comparison below could not tell them apart.
    ASSERT_NE(sum / 3.0, sum * (1.0 / 3.0));
    const double step = sum * (1.0 / 3.0) - 0.5;
    EXPECT_EQ(objective.calls[0][0], (step + step) + 0.5);
}

TEST(CceStep, ReflectionOnABoundWithTheWorstValueIsAccepted) {
    StepBench bench({0.5, 1.0}, {1.0, 2.0}, 2);
    // The reflection is 2 * (0.5 - 1.0) + 1.0 = 0. Neither a tie with the worst value nor a place
    // on the bound may lead to a contraction.
    ScriptedObjective objective{{2.0}};  // equal to the worst value
    ASSERT_TRUE(bench.step(objective).ok());
    ASSERT_EQ(objective.calls.size(), 1u);
    EXPECT_EQ(objective.calls[0][0], 0.0);  // exactly the lower bound, unchanged
    EXPECT_EQ(bench.coordinates(), (std::vector<double>{0.5, 0.0}));
}

TEST(CceStep, InfeasibleReflectionIsReplacedByARandomPointAroundTheBest) {
    StepBench bench({0.9, 0.1}, {1.0, 2.0}, 2);  // reflection 1.7 is outside
    // One value is enough because the point outside the bounds is never evaluated; the random
    // point takes its place.
    ScriptedObjective objective{{0.5}};
    ASSERT_TRUE(bench.step(objective).ok());
    PortableRandom reference(1);
    std::vector<double> expected(1);
    const double focus[] = {0.9};
    plexor::gaussian_point(reference, focus, bench.normalized_std, bench.lower, bench.upper,
                           expected);
    EXPECT_EQ(objective.calls[0], expected);
    // The value 0.5 beats 1.0, so the new point goes to the front and the former best, 0.9, moves
    // to second place.
    EXPECT_EQ(bench.coordinates(), (std::vector<double>{expected[0], 0.9}));
}

TEST(CceStep, BetterReflectionMovesToTheFront) {
    StepBench bench({0.1, 0.2, 0.3, 0.4}, {1.0, 2.0, 3.0, 4.0}, 4);
    ScriptedObjective objective{{0.5}};
    ASSERT_TRUE(bench.step(objective).ok());
    // The old worst value 4.0 drops out and the remaining three move back by one place.
    EXPECT_EQ(bench.values(), (std::vector<double>{0.5, 1.0, 2.0, 3.0}));
}

TEST(CceStep, FailedReflectionAndContractionEndWithARandomPointWhateverItsValue) {
    StepBench bench({0.1, 0.2, 0.3, 0.4}, {1.0, 2.0, 3.0, 4.0}, 4);
    // The first two values exceed the worst, 4.0, so reflection and contraction are refused. The
    // third belongs to the random point, which replaces the 4.0 although 10.0 is worse.
    ScriptedObjective objective{{10.0, 10.0, 10.0}};
    auto result = bench.step(objective, 5);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), 8u);
    EXPECT_EQ(bench.values(), (std::vector<double>{1.0, 2.0, 3.0, 10.0}));
    // Drawn around the simplex's best point, with no draw before it (s = q).
    PortableRandom reference(1);
    std::vector<double> expected(1);
    const double focus[] = {0.1};
    plexor::gaussian_point(reference, focus, bench.normalized_std, bench.lower, bench.upper,
                           expected);
    EXPECT_EQ(objective.calls[2], expected);
    EXPECT_EQ(bench.coordinates()[3], expected[0]);
}

TEST(CceStep, ReplacedPointStopsBehindAnEqualValue) {
    StepBench bench({0.1, 0.2, 0.3, 0.4}, {1.0, 2.0, 3.0, 4.0}, 4);
    ScriptedObjective objective{{2.0}};
    ASSERT_TRUE(bench.step(objective).ok());
    EXPECT_EQ(bench.values(), (std::vector<double>{1.0, 2.0, 2.0, 3.0}));
    // The values alone cannot show which of the two equal points comes first; the coordinate shows
    // that the older one kept its place.
    EXPECT_EQ(bench.coordinates()[1], 0.2);
}

TEST(CceStep, NegativeZeroRanksBeforePositiveZero) {
    StepBench bench({0.1, 0.2, 0.3}, {0.0, 1.0, 2.0}, 3);
    ScriptedObjective objective{{-0.0}};
    ASSERT_TRUE(bench.step(objective).ok());
    // 0.0 == -0.0 holds, so only the sign bit can tell that the new point is in front. A ranking
    // by < alone would see a tie and leave it behind the old point.
    EXPECT_TRUE(std::signbit(bench.values()[0]));
    EXPECT_EQ(bench.coordinates()[1], 0.1);
}

TEST(CceStep, BudgetSpentByTheReflectionLeavesTheComplexUnchanged) {
    StepBench bench({0.6, 0.5}, {1.0, 2.0}, 2);
    bench.config.max_evaluations = 10;
    ScriptedObjective objective{{3.0}};
    // The reflection is evaluation 10 of 10. Its 3.0 is worse than the worst value, and no budget
    // is left for a contraction, so nothing is replaced.
    auto result = bench.step(objective, 9);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), 10u);
    EXPECT_EQ(objective.calls.size(), 1u);
    EXPECT_EQ(bench.coordinates(), (std::vector<double>{0.6, 0.5}));
}

TEST(CceStep, BudgetSpentByTheContractionDrawsNoRandomPoint) {
    StepBench bench({0.6, 0.5}, {1.0, 2.0}, 2);
    bench.config.max_evaluations = 10;
    ScriptedObjective objective{{3.0, 3.0}};
    // Starting at 8, reflection and contraction use up evaluations 9 and 10, and both are worse
    // than 2.0. The random point must then be neither evaluated nor drawn, which the untouched
    // generator confirms.
    auto result = bench.step(objective, 8);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value(), 10u);
    EXPECT_EQ(objective.calls.size(), 2u);
    EXPECT_EQ(bench.values(), (std::vector<double>{1.0, 2.0}));
    EXPECT_TRUE(has_drawn(bench.random, 1, 0));
}

TEST(CceStep, NonFiniteValueEndsTheStepWithoutReplacement) {
    StepBench bench({0.6, 0.5}, {1.0, 2.0}, 2);
    // The reflection fails with 3.0 and the contraction returns minus infinity. That would win any
    // comparison of values, so it has to be caught before the point is ranked.
    ScriptedObjective objective{{3.0, -std::numeric_limits<double>::infinity()}};
    auto result = bench.step(objective);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(), "objective returned a non-finite value: -inf");
    EXPECT_EQ(bench.coordinates(), (std::vector<double>{0.6, 0.5}));
}

TEST(CceStep, WorksOnItsOwnComplexOnly) {
    // Two complexes of two: complex 1 is population entries 1 and 3.
    StepBench bench({0.6, 0.7, 0.5, 0.4}, {1.0, 1.5, 2.0, 2.5}, 2, 2);
    ScriptedObjective objective{{0.0}};
    ASSERT_TRUE(bench.step(objective, 0, 1).ok());
    const double step = 0.7 - 0.4;
    EXPECT_EQ(objective.calls[0][0], (step + step) + 0.4);
    // The new point leads complex 1 at entry 1 and pushes 0.7 to entry 3. Entries 0 and 2 stay as
    // they are, although 0.0 is now the lowest value of the whole population: a step ranks within
    // its own complex.
    EXPECT_EQ(bench.coordinates(), (std::vector<double>{0.6, (step + step) + 0.4, 0.5, 0.7}));
    EXPECT_EQ(bench.values(), (std::vector<double>{1.0, 0.0, 2.0, 1.5}));
}

}  // namespace
