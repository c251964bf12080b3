#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/drivers/minimize.h"
#include "core/drivers/search_strategy.h"
#include "core/drivers/stagnation.h"

namespace {

using plexor::MinimizeError;
using plexor::MinimizeOutcome;
using plexor::PolishWhen;
using plexor::SearchOptions;
using plexor::SearchStrategy;
using plexor::Termination;
using SearchResult = plexor::Result<MinimizeOutcome, MinimizeError>;

constexpr double pi = 3.14159265358979323846;

// Rastrigin's function, noting every point and value; NaN at call `nan_at`.
struct Noted {
    std::vector<std::vector<double>> points;
    std::vector<double> values;
    std::size_t nan_at = 0;
    double operator()(const double* x, std::size_t n) {
        points.emplace_back(x, x + n);
        if (points.size() == nan_at) return std::numeric_limits<double>::quiet_NaN();
        double sum = 10.0 * static_cast<double>(n);
        for (std::size_t i = 0; i < n; ++i) sum += x[i] * x[i] - 10.0 * std::cos(2.0 * pi * x[i]);
        values.push_back(sum);
        return sum;
    }
};

// Zero on [-1, 1]^n, rising outside: a population on the floor never
// contracts and its best value never changes.
struct FlatFloor {
    std::size_t calls = 0;
    double operator()(const double* x, std::size_t n) {
        ++calls;
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double outside = std::max(0.0, std::fabs(x[i]) - 1.0);
            sum += outside * outside;
        }
        return sum;
    }
};

const std::vector<double> lower = {-3.0, -3.0, -3.0};
const std::vector<double> upper = {7.0, 7.0, 7.0};

SearchOptions options(std::int32_t max_evaluations) {
    SearchOptions o;
    o.max_evaluations = max_evaluations;
    o.kstop = 5;
    o.seed = 11;
    o.complexes = 3;
    o.parameter_epsilon = 1e-3;
    return o;
}

std::uint64_t bits(double value) {
    std::uint64_t pattern = 0;
    std::memcpy(&pattern, &value, sizeof pattern);
    return pattern;
}

template <class F>
plexor::Result<plexor::StrategyOutcome, MinimizeError> run(F& objective, const SearchOptions& o,
                                                            const SearchStrategy& strategy) {
    return plexor::run_strategy(plexor::ObjectiveFn(objective), lower, upper, o, strategy,
                                plexor::minimize);
}

TEST(SearchStrategy, ASingleSearchIsTheSearchItself) {
    Noted alone;
    SearchResult expected = plexor::minimize(plexor::ObjectiveFn(alone), lower, upper, options(3000));
    Noted composed;
    SearchStrategy strategy;
    strategy.stagnation = 1e-4;  // nothing without restarts
    auto result = run(composed, options(3000), strategy);
    ASSERT_TRUE(expected.ok() && result.ok());
    EXPECT_EQ(composed.points, alone.points);
    EXPECT_EQ(bits(result.value().outcome.best_f), bits(expected.value().best_f));
    EXPECT_EQ(result.value().outcome.termination, expected.value().termination);
    EXPECT_FALSE(result.value().polish.has_value());
}

// Every place of the polish, with and without restarts: the budget holds,
// the result is the best value evaluated, the report adds up, and a second
// run makes the same calls bit for bit.
TEST(SearchStrategy, PolishSpendsItsShareAndReportsTheBestPointEvaluated) {
    for (PolishWhen when : {PolishWhen::end, PolishWhen::each, PolishWhen::both}) {
        for (std::size_t restarts : {std::size_t{0}, plexor::kUnboundedRestarts}) {
            SCOPED_TRACE(static_cast<int>(when));
            SCOPED_TRACE(restarts);
            SearchStrategy strategy;
            strategy.restarts = restarts;
            strategy.stagnation = 1e-4;
            strategy.polish = when;
            Noted objective;
            auto result = run(objective, options(6000), strategy);
            ASSERT_TRUE(result.ok());
            const MinimizeOutcome& outcome = result.value().outcome;
            ASSERT_TRUE(result.value().polish.has_value());
            const plexor::PolishReport& report = *result.value().polish;
            EXPECT_LE(outcome.evaluations, 6000u);
            EXPECT_EQ(outcome.evaluations, objective.points.size());
            if (restarts > 0 && when != PolishWhen::each) {
                EXPECT_GT(report.evaluations, 0u);
            }
            // History counts include the polishes before each record.
            if (when == PolishWhen::end) {
                EXPECT_EQ(outcome.evaluations - report.evaluations,
                          outcome.history.back().evaluations);
            }
            EXPECT_EQ(bits(outcome.best_f),
                      bits(*std::min_element(objective.values.begin(), objective.values.end())));
            EXPECT_EQ(bits(report.value_after), bits(outcome.best_f));
            EXPECT_LE(report.value_after, report.value_before);
            // Each polish ends where the run had made its evaluations, with
            // a value the run had evaluated by then.
            ASSERT_EQ(report.ends.size(), report.polishes);
            std::size_t previous = 0;
            for (const plexor::PolishEnd& end : report.ends) {
                EXPECT_GT(end.evaluations, previous);
                ASSERT_LE(end.evaluations, objective.values.size());
                previous = end.evaluations;
                const auto made = objective.values.begin() + static_cast<std::ptrdiff_t>(end.evaluations);
                EXPECT_NE(std::find_if(objective.values.begin(), made,
                                       [&](double f) { return bits(f) == bits(end.best_f); }),
                          made);
            }
            if (when != PolishWhen::each) {
                EXPECT_EQ(report.ends.back().evaluations, outcome.evaluations);
            }
            for (const std::vector<double>& x : objective.points) {
                for (std::size_t k = 0; k < x.size(); ++k) {
                    EXPECT_GE(x[k], lower[k]);
                    EXPECT_LE(x[k], upper[k]);
                }
            }
            Noted again;
            ASSERT_TRUE(run(again, options(6000), strategy).ok());
            EXPECT_EQ(again.points, objective.points);
        }
    }
}

TEST(SearchStrategy, ANonFiniteValueInThePolishEndsTheRunWithItsHistory) {
    SearchStrategy strategy;
    strategy.polish = PolishWhen::end;
    Noted first;
    auto whole = run(first, options(3000), strategy);
    ASSERT_TRUE(whole.ok());
    const std::size_t searched = whole.value().outcome.history.back().evaluations;
    ASSERT_LT(searched + 2, whole.value().outcome.evaluations);
    Noted failing;
    failing.nan_at = searched + 2;
    auto failed = run(failing, options(3000), strategy);
    ASSERT_FALSE(failed.ok());
    EXPECT_EQ(failed.error().kind, plexor::MinimizeErrorKind::NonFiniteObjective);
    EXPECT_EQ(failed.error().history.size(), whole.value().outcome.history.size());
    EXPECT_EQ(failing.points.size(), searched + 2);
}

// A population on a flat floor never converges: without the rule the first
// search spends the budget; with it, it ends as stagnant after 9 loops and
// restarts follow, the last search (no restart may follow) running plain.
TEST(SearchStrategy, StagnationEndsASearchThatARestartMayFollow) {
    SearchOptions o = options(4000);
    SearchStrategy strategy;
    strategy.restarts = plexor::kUnboundedRestarts;
    FlatFloor plain;
    auto unruled = run(plain, o, strategy);
    ASSERT_TRUE(unruled.ok());
    EXPECT_EQ(unruled.value().restarts, 0u);
    EXPECT_EQ(unruled.value().outcome.termination, Termination::max_evaluations);

    strategy.stagnation = 1e-4;
    FlatFloor watched;
    auto ruled = run(watched, o, strategy);
    ASSERT_TRUE(ruled.ok());
    EXPECT_GE(ruled.value().restarts, 2u);
    EXPECT_EQ(ruled.value().outcome.evaluations, 4000u);

    strategy.restarts = 1;
    FlatFloor once;
    auto limited = run(once, o, strategy);
    ASSERT_TRUE(limited.ok());
    EXPECT_EQ(limited.value().restarts, 1u);
    EXPECT_EQ(limited.value().outcome.termination, Termination::max_evaluations);
    EXPECT_EQ(limited.value().outcome.evaluations, 4000u);

    // The driver alone names the end, and leaves a search whose own
    // objective test is on as it is.
    FlatFloor alone;
    auto stagnant = plexor::stop_on_stagnation(plexor::minimize, 1e-4)(
        plexor::ObjectiveFn(alone), lower, upper, o);
    ASSERT_TRUE(stagnant.ok());
    EXPECT_EQ(stagnant.value().termination, Termination::stagnation);
    EXPECT_EQ(stagnant.value().loops, 10u);
    EXPECT_STREQ(plexor::termination_name(Termination::stagnation), "stagnation");
    o.pcento = 1e-6;
    FlatFloor own;
    auto own_test = plexor::stop_on_stagnation(plexor::minimize, 1e-4)(
        plexor::ObjectiveFn(own), lower, upper, o);
    ASSERT_TRUE(own_test.ok());
    EXPECT_EQ(own_test.value().termination, Termination::objective_convergence);
    EXPECT_EQ(own_test.value().loops, 6u);
}

// A bowl whose values are multiples of 2^-20, so that adding 1024 to every
// value is exact and changes no comparison between values.
struct DyadicBowl {
    double offset = 0.0;
    std::vector<std::vector<double>> points;
    double operator()(const double* x, std::size_t n) {
        points.emplace_back(x, x + n);
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum += (x[i] - 1.5) * (x[i] - 1.5);
        return std::floor(sum * 1048576.0) / 1048576.0 + offset;
    }
};

// The rule on the spread of the population's values is the same for f and
// f + c; the rule on the value is not: with f* = 1024 it declares searches
// stagnant that the same function with f* = 0 lets go on.
TEST(SearchStrategy, StagnationOnTheSpreadDoesNotDependOnWhereZeroIs) {
    SearchStrategy strategy;
    strategy.restarts = plexor::kUnboundedRestarts;
    strategy.stagnation = 1e-4;
    for (auto scale : {plexor::StagnationScale::spread, plexor::StagnationScale::value}) {
        strategy.stagnation_scale = scale;
        DyadicBowl at_zero, shifted{1024.0, {}};
        auto low = run(at_zero, options(6000), strategy);
        auto high = run(shifted, options(6000), strategy);
        ASSERT_TRUE(low.ok() && high.ok());
        if (scale == plexor::StagnationScale::spread) {
            EXPECT_EQ(at_zero.points, shifted.points);
            EXPECT_EQ(low.value().restarts, high.value().restarts);
            EXPECT_EQ(bits(low.value().outcome.best_f + 1024.0), bits(high.value().outcome.best_f));
        } else {
            EXPECT_NE(at_zero.points, shifted.points);
        }
    }
    // A stalled best value ends a search under the spread rule too.
    FlatFloor alone;
    auto stagnant = plexor::stop_on_stagnation(plexor::minimize, 1e-4, plexor::kStagnationLoops,
                                               plexor::StagnationScale::spread)(
        plexor::ObjectiveFn(alone), lower, upper, options(4000));
    ASSERT_TRUE(stagnant.ok());
    EXPECT_EQ(stagnant.value().termination, Termination::stagnation);
    EXPECT_LT(stagnant.value().evaluations, 4000u);
}

}  // namespace
