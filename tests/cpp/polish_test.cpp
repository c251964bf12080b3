#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/drivers/polish.h"

namespace {

using plexor::MinimizeErrorKind;
using plexor::ObjectiveFn;

// A shifted, badly scaled quadratic bowl with its minimum at `centre`,
// noting every point it is given.
struct Bowl {
    std::vector<double> centre;
    std::vector<std::vector<double>> calls;
    std::size_t nan_at = 0;  // call (from 1) that returns NaN; 0: none
    double operator()(const double* x, std::size_t n) {
        calls.emplace_back(x, x + n);
        if (calls.size() == nan_at) return std::numeric_limits<double>::quiet_NaN();
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double d = x[i] - centre[i];
            sum += static_cast<double>(i + 1) * d * d;
        }
        return sum;
    }
};

std::uint64_t bits(double value) {
    std::uint64_t out = 0;
    std::memcpy(&out, &value, sizeof out);
    return out;
}

TEST(Polish, ReachesTheBottomOfTheBasinWithinItsBudget) {
    const std::vector<double> lower(4, -5.0), upper(4, 5.0);
    Bowl bowl{{1.0, -2.0, 0.5, 3.0}, {}};
    const std::vector<double> start = {1.01, -1.98, 0.52, 2.99};
    const double start_f = bowl(start.data(), start.size());
    bowl.calls.clear();
    auto polished = plexor::polish(ObjectiveFn(bowl), lower, upper, start, start_f, 2000);
    ASSERT_TRUE(polished.ok());
    EXPECT_LT(polished.value().best_f, 1e-12);
    EXPECT_EQ(polished.value().evaluations, bowl.calls.size());
    EXPECT_LE(polished.value().evaluations, 2000u);
}

TEST(Polish, SpendsExactlyTheBudgetWhenItDoesNotConvergeAndNeverGetsWorse) {
    const std::vector<double> lower(3, -5.0), upper(3, 5.0);
    for (std::size_t budget : {0u, 1u, 2u, 3u, 7u, 50u}) {
        Bowl bowl{{0.0, 0.0, 0.0}, {}};
        const std::vector<double> start = {2.0, -1.0, 1.5};
        const double start_f = 12.75;
        auto polished = plexor::polish(ObjectiveFn(bowl), lower, upper, start, start_f, budget);
        ASSERT_TRUE(polished.ok());
        EXPECT_EQ(polished.value().evaluations, budget);
        EXPECT_EQ(bowl.calls.size(), budget);
        EXPECT_LE(polished.value().best_f, start_f);
        if (budget == 0) {
            EXPECT_EQ(polished.value().best_x, start);
        }
    }
}

TEST(Polish, StaysWithinTheBoundsWhenTheMinimumLiesOutside) {
    // The bowl's centre is beyond the upper bound of both coordinates and the
    // start sits on the bound, where the first step must go down.
    const std::vector<double> lower = {-1.0, -1.0}, upper = {1.0, 2.0};
    Bowl bowl{{3.0, 5.0}, {}};
    const std::vector<double> start = {1.0, 1.5};
    auto polished = plexor::polish(ObjectiveFn(bowl), lower, upper, start, 4.0 + 2.0 * 12.25, 500);
    ASSERT_TRUE(polished.ok());
    // Every coordinate is the start's (on the bound: its value was finite)
    // or strictly inside.
    for (const std::vector<double>& x : bowl.calls) {
        for (std::size_t k = 0; k < x.size(); ++k)
            EXPECT_TRUE(x[k] == start[k] || (lower[k] < x[k] && x[k] < upper[k])) << x[k];
    }
    // The start's coordinate on the bound stays; the other one creeps up to
    // the last double below its bound, halving the distance per sweep.
    EXPECT_EQ(polished.value().best_x[0], 1.0);
    EXPECT_EQ(polished.value().best_x[1], std::nextafter(2.0, 0.0));
}

// Steps that would reach a bound go halfway to it; a point next to a bound
// cannot move towards it.
TEST(Polish, StepsTowardsABoundStopHalfwayToIt) {
    using plexor::polish_coordinate;
    struct Case {
        double x, step, expected;
    };
    const double below_one = std::nextafter(1.0, 0.0);
    for (const Case& c : std::vector<Case>{{0.5, 0.25, 0.75},
                                           {0.5, -0.25, 0.25},
                                           {0.5, 0.5, 0.75},
                                           {0.5, -0.5, 0.25},
                                           {0.9, 0.3, 0.95},
                                           {0.1, -3.0, 0.05},
                                           {1.0, 0.1, 1.0},
                                           {0.0, -0.1, 0.0},
                                           {below_one, 0.1, below_one}})
        EXPECT_EQ(polish_coordinate(c.x, c.step, 0.0, 1.0), c.expected) << c.x << " " << c.step;
}

// log(upper - x) is -Inf on the upper bound: the polish of a minimum next to
// it never calls it there and ends without an error.
TEST(Polish, NeverEvaluatesABound) {
    const std::vector<double> lower(3, 0.0), upper(3, 1.0);
    std::vector<std::vector<double>> calls;
    auto barrier = [&calls](const double* x, std::size_t n) {
        calls.emplace_back(x, x + n);
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum += -std::log(1.0 - x[i]) * 1e-3 + (x[i] - 0.9) * (x[i] - 0.9);
        return sum;
    };
    std::vector<double> start = {0.95, 0.5, 0.7};
    const double start_f = barrier(start.data(), start.size());
    calls.clear();
    auto polished = plexor::polish(ObjectiveFn(barrier), lower, upper, start, start_f, 3000);
    ASSERT_TRUE(polished.ok());
    EXPECT_LT(polished.value().best_f, start_f);
    for (const std::vector<double>& x : calls)
        for (double v : x) EXPECT_TRUE(0.0 < v && v < 1.0) << v;
}

TEST(Polish, IsDeterministic) {
    const std::vector<double> lower(5, -2.0), upper(5, 3.0);
    auto run = [&] {
        Bowl bowl{{0.3, -0.7, 1.1, 0.0, 2.5}, {}};
        const std::vector<double> start(5, 0.5);
        auto polished = plexor::polish(ObjectiveFn(bowl), lower, upper, start, 100.0, 300);
        EXPECT_TRUE(polished.ok());
        return bowl.calls;
    };
    const auto first = run();
    const auto second = run();
    ASSERT_EQ(first.size(), second.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        for (std::size_t k = 0; k < first[i].size(); ++k)
            ASSERT_EQ(bits(first[i][k]), bits(second[i][k]));
    }
}

TEST(Polish, ANonFiniteValueEndsItWithTheSearchesError) {
    const std::vector<double> lower(2, -5.0), upper(2, 5.0);
    for (std::size_t nan_at : {1u, 2u, 9u}) {
        Bowl bowl{{0.0, 0.0}, {}, nan_at};
        const std::vector<double> start = {1.0, 1.0};
        auto polished = plexor::polish(ObjectiveFn(bowl), lower, upper, start, 3.0, 100);
        ASSERT_FALSE(polished.ok());
        EXPECT_EQ(polished.error().kind, MinimizeErrorKind::NonFiniteObjective);
        EXPECT_TRUE(std::isnan(polished.error().lower_value));
        EXPECT_TRUE(polished.error().in_polish);
        EXPECT_EQ(bowl.calls.size(), nan_at);
    }
}

}  // namespace
