/*
 * Checks the stopping rules of the search, the population statistics they read, and the history
 * and outcome built from them. Populations and configs are filled in by hand, so no objective is
 * called and each threshold can be met or missed exactly. The loop tests pass one window of
 * earlier best values from call to call, because convergence is judged against a past loop;
 * whoever calls the end-of-loop test owns that window. Doubles are compared with exact equality,
 * so the expected expressions follow the order of operations that gives the same rounding.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "core/algorithm/convergence.h"

namespace {

using plexor::Config;
using plexor::Point;
using plexor::Population;
using plexor::Termination;

constexpr double inf = std::numeric_limits<double>::infinity();

// The default budget of 1000 lies far above the 0 evaluations that run_loops reports, so the
// budget stops a run only where a test passes its own limit.
Config stopping_config(std::size_t kstop, double pcento, double parameter_epsilon,
                       std::size_t max_evaluations = 1000) {
    Config config;
    config.max_evaluations = max_evaluations;
    config.kstop = kstop;
    config.pcento = pcento;
    config.parameter_epsilon = parameter_epsilon;
    return config;
}

Population best_of(double f) { return {Point{{0.0}, f}}; }

TEST(ParameterStats, OnePassMomentsOverTheBoundWidth) {
    // Coordinate 0 holds 1, 3, 2, 2: mean 2, mean of squares 18 / 4 = 4.5. Coordinate 1 holds 0,
    // 0, 4, 0: mean 1, mean of squares 16 / 4 = 4.
    const Population population = {Point{{1.0, 0.0}, 0.0}, Point{{3.0, 0.0}, 1.0},
                                   Point{{2.0, 4.0}, 2.0}, Point{{2.0, 0.0}, 3.0}};
    const auto stats = plexor::compute_parameter_stats(population, {0.0, -2.0}, {4.0, 6.0});
    // Coordinate 0: variance 0.5 over width 4; coordinate 1: variance 3 over width 8.
    EXPECT_EQ(stats.normalized_std[0], std::sqrt(4.5 - 2.0 * 2.0) / 4.0);
    EXPECT_EQ(stats.normalized_std[1], std::sqrt(4.0 - 1.0 * 1.0) / 8.0);
    // The ranges are 3 - 1 = 2 over width 4 and 4 - 0 = 4 over width 8, so the geometric mean is
    // about 0.5. The added 1e-20 keeps the logarithm finite when a range is zero.
    const double terms = std::log(2.0 / 4.0 + 1e-20) + std::log(4.0 / 8.0 + 1e-20);
    EXPECT_EQ(stats.geometric_range, std::exp(terms / 2.0));
}

TEST(ParameterStats, AgreeingPointsGetTheFloor) {
    const Population population(5, Point{{0.3, -7.0}, 1.0});
    const auto stats = plexor::compute_parameter_stats(population, {0.0, -10.0}, {1.0, 10.0});
    // The floor of 1e-10 applies before the division by the width, so a wider bound gives a
    // smaller result: 1e-10 for width 1, 5e-12 for width 20.
    EXPECT_EQ(stats.normalized_std[0], 1e-10 / 1.0);
    EXPECT_EQ(stats.normalized_std[1], 1e-10 / 20.0);
    EXPECT_EQ(stats.geometric_range, std::exp(std::log(1e-20)));
}

TEST(ParameterStats, OverflowedVarianceGivesTheFloorNotNaN) {
    // Squares and squared mean both overflow: the variance is inf - inf = NaN.
    const Population population(3, Point{{1e200}, 1.0});
    // The width 2e300 is still finite, so the expected value is about 5e-311, tiny but not zero.
    const auto stats = plexor::compute_parameter_stats(population, {-1e300}, {1e300});
    EXPECT_EQ(stats.normalized_std[0], 1e-10 / 2e300);
}

TEST(ObjectiveChange, RelativeToTheMeanMagnitude) {
    // The difference is divided by the magnitude of the mean, not by the mean of the magnitudes.
    // For -1 and 1 that mean is 0, so the change is infinite; two zeros would give 0 / 0 and are
    // defined as no change.
    EXPECT_EQ(plexor::objective_change(100.0, 99.0), 1.0 / 99.5);
    EXPECT_EQ(plexor::objective_change(0.0, 0.0), 0.0);
    EXPECT_EQ(plexor::objective_change(0.0, -0.0), 0.0);
    EXPECT_EQ(plexor::objective_change(-1.0, 1.0), inf);
}

// Runs the end-of-loop tests over a sequence of best values; returns the loop
// (from 1) and the termination of the first stop.
struct Stop {
    // Stays 0, with an empty termination, when the sequence ends without a stop.
    std::size_t loop = 0;
    std::optional<Termination> termination;
};

Stop run_loops(const std::vector<double>& best_values, const Config& config,
               double geometric_range = 1.0) {
    std::vector<double> window;
    for (std::size_t loop = 1; loop <= best_values.size(); ++loop) {
        // The 0 evaluations keep the budget test out, and the default range of 1.0 keeps the
        // parameter test out for any smaller epsilon.
        auto stop = plexor::end_of_loop_termination(best_of(best_values[loop - 1]), window, 0,
                                                    geometric_range, config);
        if (stop) return {loop, stop};
        // Only the last kstop best values are needed, so the window must not grow with the number
        // of loops.
        EXPECT_LE(window.size(), config.kstop);
    }
    return {};
}

TEST(EndOfLoopTests, ObjectiveConvergesAgainstTheLoopKstopBefore) {
    struct Case {
        const char* name;
        std::vector<double> best;
        std::size_t kstop;
        double pcento;
        std::size_t expected_loop;  // 0: no stop
    };
    // With best values 9, 5, 5, 5, 5 and kstop 3, loop 4 compares 5 with 9 and gets 4 / 7 = 0.57,
    // not below 0.5; loop 5 compares 5 with 5 and stops. The comparison is strict, so a change of
    // 0 does not pass a pcento of 0.
    const std::vector<Case> cases = {
        {"change 1/99.5 below 0.011", {100, 99}, 1, 0.011, 2},
        {"change 1/99.5 not below 0.01", {100, 99}, 1, 0.01, 0},
        {"first test at loop kstop + 1", {5, 5, 5, 5}, 3, 0.5, 4},
        {"compared with kstop loops before", {9, 5, 5, 5, 5}, 3, 0.5, 5},
        {"zero pcento never converges", {1, 1, 1, 1}, 1, 0.0, 0},
        {"signs apart never converge", {-1, 1}, 1, 10.0, 0},
    };
    for (const Case& c : cases) {
        const Stop stop = run_loops(c.best, stopping_config(c.kstop, c.pcento, 1e-9));
        EXPECT_EQ(stop.loop, c.expected_loop) << c.name;
        if (c.expected_loop != 0) {
            EXPECT_EQ(stop.termination, Termination::objective_convergence) << c.name;
        }
    }
}

TEST(EndOfLoopTests, PrecedenceIsBudgetThenObjectiveThenParameters) {
    // One stored value fills a window of kstop 1, so the first call can already test the
    // objective.
    std::vector<double> window = {2.0};
    // All three hold: the budget decides.
    EXPECT_EQ(plexor::end_of_loop_termination(best_of(2.0), window, 10, 0.0,
                                              stopping_config(1, 0.5, 1.0, 10)),
              Termination::max_evaluations);
    window = {2.0};
    EXPECT_EQ(plexor::end_of_loop_termination(best_of(2.0), window, 9, 0.0,
                                              stopping_config(1, 0.5, 1.0, 10)),
              Termination::objective_convergence);
    window = {2.0};
    // A pcento of 0 rules out the objective test. The range equals the epsilon of 1.0 and still
    // stops, so this comparison is inclusive.
    EXPECT_EQ(plexor::end_of_loop_termination(best_of(2.0), window, 9, 1.0,
                                              stopping_config(1, 0.0, 1.0, 10)),
              Termination::parameter_convergence);
    EXPECT_EQ(window, std::vector<double>{2.0});
    // A NaN range satisfies nothing.
    EXPECT_EQ(plexor::end_of_loop_termination(best_of(2.0), window, 9, std::nan(""),
                                              stopping_config(1, 0.0, 1.0, 10)),
              std::nullopt);
}

TEST(InitialTests, BudgetThenParametersAndNoObjectiveTest) {
    // A range of 0 would also satisfy the parameter test, so the result shows that the budget
    // comes first.
    EXPECT_EQ(plexor::initial_termination(5, 0.0, stopping_config(1, 1.0, 1.0, 5)),
              Termination::max_evaluations);
    EXPECT_EQ(plexor::initial_termination(4, 1e-20, stopping_config(1, 1.0, 1e-20, 5)),
              Termination::parameter_convergence);
    EXPECT_EQ(plexor::initial_termination(4, 0.5, stopping_config(1, 1.0, 0.1, 5)),
              std::nullopt);
}

TEST(History, RecordsTheSortedEndsAndFinishMovesIt) {
    const Population population = {Point{{1.0, 2.0}, -3.0}, Point{{0.0, 0.0}, 4.0}};
    std::vector<plexor::LoopRecord> history;
    plexor::record_loop(history, 0, 2, 1, population, 0.25);
    plexor::record_loop(history, 1, 7, 1, population, 0.125);
    // Asserted rather than expected, because the lines below index the second record.
    ASSERT_EQ(history.size(), 2u);
    EXPECT_EQ(history[1].loop_index, 1u);
    EXPECT_EQ(history[1].evaluations, 7u);
    EXPECT_EQ(history[1].best_f, -3.0);
    EXPECT_EQ(history[1].worst_f, 4.0);
    EXPECT_EQ(history[1].geometric_range, 0.125);
    EXPECT_EQ(history[1].best_x, (std::vector<double>{1.0, 2.0}));

    // The history is moved from here, so the checks after this read it through the outcome.
    const auto outcome = plexor::finish(population, 7, 1, Termination::parameter_convergence,
                                        std::move(history));
    EXPECT_EQ(outcome.best_x, (std::vector<double>{1.0, 2.0}));
    EXPECT_EQ(outcome.best_f, -3.0);
    EXPECT_EQ(outcome.evaluations, 7u);
    EXPECT_EQ(outcome.loops, 1u);
    EXPECT_EQ(outcome.history.size(), 2u);
    EXPECT_STREQ(plexor::termination_name(outcome.termination), "parameter_convergence");
}

TEST(History, TerminationNames) {
    // The names are C strings, so their text is compared, not their addresses. The third name is
    // checked in the test above.
    EXPECT_STREQ(plexor::termination_name(Termination::max_evaluations), "max_evaluations");
    EXPECT_STREQ(plexor::termination_name(Termination::objective_convergence),
                 "objective_convergence");
}

}  // namespace
