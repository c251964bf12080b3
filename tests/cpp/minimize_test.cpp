/*
 * Runs plexor::minimize from start to finish on small objectives and checks the outcome it reports
 * against what the objective itself saw. Most tests take options from options_with, change a field
 * or two and pass them to run, which searches a symmetric box with a Sphere that records its
 * calls; the length of that record is the independent count the reported evaluations must match.
 * Tests that need NaN, infinite or huge values hand their own lambdas to minimize. Convergence,
 * budget, refused options and a failing objective each end at least one run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "core/drivers/minimize.h"

namespace {

using plexor::MinimizeOutcome;
using plexor::SearchOptions;
using plexor::Termination;

// The sizes left unset follow the number of parameters n: 2n + 1 points per complex, so three
// parameters and two complexes start with 14 points. Several budgets and expected counts below
// rest on that arithmetic.
SearchOptions options_with(std::int32_t max_evaluations, std::int32_t complexes = 2) {
    SearchOptions options;
    options.max_evaluations = max_evaluations;
    options.kstop = 3;
    options.pcento = 0.001;
    options.seed = 1;
    options.complexes = complexes;
    options.parameter_epsilon = 1e-4;
    return options;
}

// Sum of squares that remembers every point it was asked about.
struct Sphere {
    // Grows with each call and is never cleared, so a Sphere serves a single run; reusing one
    // would break the comparison with that run's evaluation count.
    std::vector<std::vector<double>> calls;
    double operator()(const double* x, std::size_t n) {
        calls.emplace_back(x, x + n);
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum += x[i] * x[i];
        return sum;
    }
};

// Takes the sphere by reference because callers read sphere.calls once the run is over.
plexor::Result<MinimizeOutcome, plexor::MinimizeError> run(Sphere& sphere, std::size_t n,
                                                           const SearchOptions& options,
                                                           double bound = 5.0) {
    return plexor::minimize(plexor::ObjectiveFn(sphere), std::vector<double>(n, -bound),
                            std::vector<double>(n, bound), options);
}

// What every finished run shows, whatever its options.
void expect_consistent(const MinimizeOutcome& outcome, const SearchOptions& options,
                       std::size_t calls) {
    EXPECT_EQ(outcome.evaluations, calls);
    EXPECT_LE(outcome.evaluations, static_cast<std::size_t>(options.max_evaluations));
    // Checked in one direction: a run that blames the budget must have spent all of it, while a
    // run may also converge on its last permitted call.
    if (outcome.termination == Termination::max_evaluations) {
        EXPECT_EQ(outcome.evaluations, static_cast<std::size_t>(options.max_evaluations));
    }
    // The initial population has a record of its own at index 0, hence one more record than loops.
    // A fatal assertion, since back() below needs a non-empty history.
    ASSERT_EQ(outcome.history.size(), outcome.loops + 1);
    for (std::size_t i = 0; i < outcome.history.size(); ++i) {
        const plexor::LoopRecord& record = outcome.history[i];
        EXPECT_EQ(record.loop_index, i);
        EXPECT_LE(record.best_f, record.worst_f);
        if (i > 0) {
            EXPECT_GE(record.evaluations, outcome.history[i - 1].evaluations);
        }
    }
    // The last record must describe the final state, so nothing may be evaluated or improved after
    // it is written.
    EXPECT_EQ(outcome.history.back().evaluations, outcome.evaluations);
    EXPECT_EQ(outcome.history.back().best_f, outcome.best_f);
    EXPECT_EQ(outcome.history.back().best_x, outcome.best_x);
}

TEST(Minimize, RunsOfEveryShapeAreConsistent) {
    struct Case {
        const char* name;
        std::size_t n;
        SearchOptions options;
    };
    // Starts with four complexes and may shrink to one, so the population changes size between
    // loops.
    SearchOptions shrinking = options_with(3000, 4);
    shrinking.min_complexes = 1;
    // With two parameters the simplex would default to 3 points; 4 of 4 leaves no point of the
    // complex outside it.
    SearchOptions whole_simplex = options_with(3000);
    whole_simplex.points_per_complex = 4;
    whole_simplex.simplex_size = 4;
    // Three parameters give 2 complexes of 7 points: 14 calls fill the population and the
    // remaining 10 run out during the first loop.
    SearchOptions in_loop = options_with(2 * 7 + 10);
    SearchOptions no_objective_test = options_with(1500);
    no_objective_test.pcento = 0.0;
    no_objective_test.parameter_epsilon = 1e-300;
    const std::vector<Case> cases = {
        {"defaults, one parameter", 1, options_with(2000)},
        {"defaults, twelve parameters", 12, options_with(20000)},
        {"shrinking complexes", 3, shrinking},
        {"simplex of the whole complex", 2, whole_simplex},
        {"budget inside a loop", 3, in_loop},
        {"budget inside the initial population", 3, options_with(9)},
        {"no objective test", 2, no_objective_test},
    };
    for (const Case& c : cases) {
        // Names the case in failures raised inside expect_consistent, whose own lines are the same
        // for every case.
        SCOPED_TRACE(c.name);
        Sphere sphere;
        auto result = run(sphere, c.n, c.options);
        ASSERT_TRUE(result.ok());
        expect_consistent(result.value(), c.options, sphere.calls.size());
    }
}

TEST(Minimize, FindsTheMinimumOfASphere) {
    Sphere sphere;
    auto result = run(sphere, 4, options_with(20000, 3));
    ASSERT_TRUE(result.ok());
    EXPECT_LT(result.value().best_f, 1e-4);
    // Ending short of the budget shows that a convergence test stopped the run.
    EXPECT_NE(result.value().termination, Termination::max_evaluations);
}

TEST(Minimize, ComplexesShrinkByOnePerLoopDownToTheMinimum) {
    SearchOptions options = options_with(100000, 4);
    options.min_complexes = 2;
    // Neither convergence test should end the run before the six records compared below exist; two
    // evolution steps keep each loop cheap.
    options.pcento = 0.0;
    options.parameter_epsilon = 1e-300;
    options.evolution_steps = 2;
    Sphere sphere;
    auto result = run(sphere, 2, options);
    ASSERT_TRUE(result.ok());
    const auto& history = result.value().history;
    // Fatal, because begin() + 6 below would run past the end of a shorter history.
    ASSERT_GE(history.size(), 6u);
    std::vector<std::size_t> complexes;
    for (const auto& record : history) complexes.push_back(record.complexes);
    // Record 0 is the initial population and record 1 the first loop, which still works on all 4;
    // after that one complex goes per loop until min_complexes, 2, is reached.
    EXPECT_EQ(std::vector<std::size_t>(complexes.begin(), complexes.begin() + 6),
              (std::vector<std::size_t>{4, 4, 3, 2, 2, 2}));
}

TEST(Minimize, BudgetBelowThePopulationEndsAfterTheInitialPopulation) {
    Sphere sphere;
    auto result = run(sphere, 2, options_with(7));  // 2 complexes of 5 would be 10 points
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().termination, Termination::max_evaluations);
    EXPECT_EQ(result.value().loops, 0u);
    EXPECT_EQ(result.value().evaluations, 7u);
    ASSERT_EQ(result.value().history.size(), 1u);
    // The record gives the configured number of complexes, although 7 of the 10 points were
    // evaluated.
    EXPECT_EQ(result.value().history[0].complexes, 2u);
}

TEST(Minimize, HugePopulationCutShortByTheBudgetIsNeverAllocated) {
    Sphere sphere;
    // Together with points_per_complex this asks for about 4.6e18 points, so storage has to be
    // sized by the budget of 20 and not by the population.
    SearchOptions options = options_with(20, 2147483647);
    options.points_per_complex = 2147483647;
    auto result = run(sphere, 2, options);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().evaluations, 20u);
    EXPECT_EQ(result.value().termination, Termination::max_evaluations);
}

TEST(Minimize, IncludedInitialPointIsTheFirstCall) {
    // A budget of one makes the included point the whole run, so it must also come back as best_x.
    SearchOptions options = options_with(1);
    options.include_initial = true;
    options.initial_point = std::vector<double>{1.5, -2.0};
    Sphere sphere;
    auto result = run(sphere, 2, options);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(sphere.calls, (std::vector<std::vector<double>>{{1.5, -2.0}}));
    EXPECT_EQ(result.value().best_x, (std::vector<double>{1.5, -2.0}));

    options.max_evaluations = 500;
    Sphere longer;
    ASSERT_TRUE(run(longer, 2, options).ok());
    EXPECT_EQ(longer.calls[0], (std::vector<double>{1.5, -2.0}));
}

TEST(Minimize, WideParameterEpsilonStopsBeforeTheFirstLoop) {
    SearchOptions options = options_with(1000);
    options.parameter_epsilon = 2.0;  // the range of a population is at most 1
    Sphere sphere;
    auto result = run(sphere, 3, options);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().termination, Termination::parameter_convergence);
    EXPECT_EQ(result.value().loops, 0u);
    // The initial population, 2 complexes of 7 points, is evaluated in full before convergence is
    // tested.
    EXPECT_EQ(result.value().evaluations, 14u);
}

TEST(Minimize, NonFiniteValueEndsTheRunInAnyPhase) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::size_t failing_call;
        double value;
        const char* message;
    };
    // Two parameters and two complexes make an initial population of 10, so call 5 falls inside it
    // and call 60 well after it.
    const std::vector<Case> cases = {
        {5, nan, "objective returned a non-finite value: NaN"},    // initial population
        {60, -inf, "objective returned a non-finite value: -inf"},  // evolution
    };
    for (const Case& c : cases) {
        std::size_t calls = 0;
        auto objective = [&](const double* x, std::size_t) {
            return ++calls == c.failing_call ? c.value : x[0] * x[0];
        };
        auto result = plexor::minimize(plexor::ObjectiveFn(objective), {-1.0, -1.0}, {1.0, 1.0},
                                       options_with(1000));
        ASSERT_FALSE(result.ok());
        EXPECT_EQ(result.error().message(), c.message);
        // The failing call must be the last one made.
        EXPECT_EQ(calls, c.failing_call);
    }
}

// The options are checked before the objective is touched, so a refused run costs the caller no
// evaluation.
TEST(Minimize, ConfigurationErrorMakesNoCall) {
    SearchOptions options = options_with(100);
    options.kstop = 10;
    Sphere sphere;
    auto result = run(sphere, 2, options);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(),
              "invalid PLEXOR configuration: kstop must be in 1..=9 for Orvel Fortran compatibility");
    EXPECT_TRUE(sphere.calls.empty());
}

TEST(Minimize, SameArgumentsGiveTheSameRun) {
    Sphere first;
    Sphere second;
    auto a = run(first, 3, options_with(800));
    auto b = run(second, 3, options_with(800));
    ASSERT_TRUE(a.ok() && b.ok());
    // Compares each point in order and exactly, so one extra or reordered random draw makes this
    // fail.
    EXPECT_EQ(first.calls, second.calls);
}

// Without the uniform fallback for an overflowed spread, these runs redraw a
// Gaussian coordinate forever.
TEST(Minimize, OverflowingSpreadsStillEnd) {
    SearchOptions options = options_with(600);
    options.pcento = 0.0;  // only the budget can end these runs
    options.parameter_epsilon = 1e-300;
    {
        // The width overflows: points are infinite or NaN, the objective copes.
        auto bounded = [](const double* x, std::size_t n) {
            double sum = 0.0;
            // atan stays below 1.58 even for an infinite coordinate, so 2.0 ranks a NaN coordinate
            // worse than any number while the sum remains finite.
            for (std::size_t i = 0; i < n; ++i) sum += std::isnan(x[i]) ? 2.0 : std::atan(x[i]);
            return sum;
        };
        auto result = plexor::minimize(plexor::ObjectiveFn(bounded), {-1e308, -1e308},
                                       {1e308, 1e308}, options);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.value().evaluations, 600u);
    }
    {
        // The width is finite but the sums of squares overflow.
        auto scaled = [](const double* x, std::size_t n) {
            double sum = 0.0;
            // Scaling first keeps the objective finite: a coordinate of 1e200 adds 1, whereas its
            // square, 1e400, is beyond a double.
            for (std::size_t i = 0; i < n; ++i) sum += std::fabs(x[i] * 1e-200);
            return sum;
        };
        auto result = plexor::minimize(plexor::ObjectiveFn(scaled), {-1e200, -1e200, -1e200},
                                       {1e200, 1e200, 1e200}, options);
        ASSERT_TRUE(result.ok());
        EXPECT_EQ(result.value().evaluations, 600u);
    }
}

}  // namespace
