#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "core/drivers/local_cmaes.h"

namespace {

using plexor::MinimizeErrorKind;
using plexor::ObjectiveFn;

// An ellipsoid of condition 1e6 whose axes are turned away from the
// coordinates (each pair of neighbours rotated by 30 degrees), with its
// minimum at `centre` and a value far from 0 there; notes every point.
struct RotatedEllipsoid {
    std::vector<double> centre;
    double offset = 76.27;
    std::vector<std::vector<double>> calls;
    std::size_t nan_at = 0;  // call (from 1) that returns NaN; 0: none
    double operator()(const double* x, std::size_t n) {
        calls.emplace_back(x, x + n);
        if (calls.size() == nan_at) return std::numeric_limits<double>::quiet_NaN();
        std::vector<double> d(n);
        for (std::size_t i = 0; i < n; ++i) d[i] = x[i] - centre[i];
        const double c = std::sqrt(3.0) / 2.0, s = 0.5;
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            const double a = d[i], b = d[i + 1];
            d[i] = c * a - s * b;
            d[i + 1] = s * a + c * b;
        }
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double weight = n > 1 ? std::pow(1e6, static_cast<double>(i) / (n - 1)) : 1.0;
            sum += weight * d[i] * d[i];
        }
        return offset + sum;
    }
};

TEST(LocalCmaes, ReachesTheBottomOfARotatedIllConditionedValley) {
    const std::vector<double> lower(8, -5.0), upper(8, 5.0);
    RotatedEllipsoid valley{{1.0, -2.0, 0.5, 3.0, -1.5, 2.5, 0.2, -0.7}, 76.27, {}, 0};
    std::vector<double> start = valley.centre;
    for (double& x : start) x += 0.05;
    const double start_f = valley(start.data(), start.size());
    valley.calls.clear();
    auto found = plexor::local_cmaes(ObjectiveFn(valley), lower, upper, start, start_f, 20000,
                                     plexor::local_cmaes_seed(3, 1));
    ASSERT_TRUE(found.ok());
    EXPECT_LT(found.value().best_f - valley.offset, 1e-9);
    EXPECT_EQ(found.value().evaluations, valley.calls.size());
    // It ends when its steps have converged, not at the budget.
    EXPECT_LT(found.value().evaluations, 20000u);
}

// BBOB's discus, turned as the ellipsoid is: one axis 1e3 times shorter
// than the others, so the best value stalls for a few hundred generations
// while the covariance learns that axis.
struct RotatedDiscus {
    double offset = 76.27;
    std::size_t calls = 0;
    double operator()(const double* x, std::size_t n) {
        ++calls;
        std::vector<double> d(x, x + n);
        const double c = std::sqrt(3.0) / 2.0, s = 0.5;
        for (std::size_t i = 0; i + 1 < n; i += 2) {
            const double a = d[i], b = d[i + 1];
            d[i] = c * a - s * b;
            d[i + 1] = s * a + c * b;
        }
        double sum = 1e6 * d[0] * d[0];
        for (std::size_t i = 1; i < n; ++i) sum += d[i] * d[i];
        return offset + sum;
    }
};

TEST(LocalCmaes, GoesOnThroughAStallWhileItLearnsAShortAxisAndStopsOnceSettled) {
    const std::size_t n = 20;
    const std::vector<double> lower(n, -5.0), upper(n, 5.0);
    const std::vector<double> start(n, 1.0);
    RotatedDiscus discus;
    const double start_f = discus(start.data(), n);
    discus.calls = 0;
    const std::size_t budget = 2000 * (n + 1);
    auto found = plexor::local_cmaes(ObjectiveFn(discus), lower, upper, start, start_f, budget,
                                     plexor::local_cmaes_seed(7, 1));
    ASSERT_TRUE(found.ok());
    EXPECT_LT(found.value().best_f - discus.offset, 1e-8);
    EXPECT_LT(found.value().evaluations, budget);

    // Settled in a minimum, it stops soon after instead of waiting out the
    // long window.
    RotatedEllipsoid bowl{{0.5, -0.5, 1.0, 2.0}, 76.27, {}, 0};
    const std::vector<double> near = {0.6, -0.4, 1.1, 2.1};
    auto settled = plexor::local_cmaes(ObjectiveFn(bowl), std::vector<double>(4, -5.0),
                                       std::vector<double>(4, 5.0), near, bowl(near.data(), 4),
                                       1000000, plexor::local_cmaes_seed(7, 1));
    ASSERT_TRUE(settled.ok());
    EXPECT_LT(settled.value().best_f - bowl.offset, 1e-9);
    // 2 224 evaluations; waiting out the long window takes 3 624.
    EXPECT_LT(settled.value().evaluations, 3000u);
}

TEST(LocalCmaes, IsTheSameForASeedAndKeepsToItsBudget) {
    const std::vector<double> lower(3, -5.0), upper(3, 5.0);
    const std::vector<double> start = {2.0, -1.0, 1.5};
    auto run = [&](std::int32_t seed, std::size_t budget) {
        RotatedEllipsoid valley{{0.0, 0.0, 0.0}, 76.27, {}, 0};
        auto found = plexor::local_cmaes(ObjectiveFn(valley), lower, upper, start, 1e9, budget, seed);
        EXPECT_TRUE(found.ok());
        EXPECT_EQ(found.value().evaluations, valley.calls.size());
        EXPECT_LE(found.value().evaluations, budget);
        return valley.calls;
    };
    for (std::size_t budget : {0u, 1u, 5u, 300u}) {
        EXPECT_EQ(run(11, budget).size(), budget);
        EXPECT_EQ(run(11, budget), run(11, budget));
    }
    EXPECT_NE(run(11, 300), run(12, 300));
    // Distinct polishes of one run and distinct runs draw on distinct streams.
    EXPECT_NE(plexor::local_cmaes_seed(11, 1), plexor::local_cmaes_seed(11, 2));
    EXPECT_NE(plexor::local_cmaes_seed(11, 1), plexor::local_cmaes_seed(12, 1));
}

TEST(LocalCmaes, EvaluatesOnlyPointsStrictlyInsideTheBounds) {
    // The minimum lies beyond the upper bound of both coordinates and the
    // start is next to it, so most draws land past the bound.
    const std::vector<double> lower = {-1.0, -1.0}, upper = {1.0, 2.0};
    RotatedEllipsoid valley{{3.0, 5.0}, 0.0, {}, 0};
    const std::vector<double> start = {0.999, 1.999};
    const double start_f = valley(start.data(), 2);
    valley.calls.clear();
    auto found = plexor::local_cmaes(ObjectiveFn(valley), lower, upper, start, start_f, 3000,
                                     plexor::local_cmaes_seed(1, 1));
    ASSERT_TRUE(found.ok());
    ASSERT_FALSE(valley.calls.empty());
    for (const std::vector<double>& x : valley.calls) {
        for (std::size_t i = 0; i < 2; ++i) {
            EXPECT_LT(lower[i], x[i]);
            EXPECT_LT(x[i], upper[i]);
        }
    }
    // The corner is still approached.
    EXPECT_GT(found.value().best_x[0], 0.99999);
    EXPECT_GT(found.value().best_x[1], 1.99999);
}

TEST(LocalCmaes, ANonFiniteValueEndsItAsAnErrorOfThePolish) {
    const std::vector<double> lower(3, -5.0), upper(3, 5.0);
    RotatedEllipsoid valley{{0.0, 0.0, 0.0}, 76.27, {}, 0};
    valley.nan_at = 4;
    auto found = plexor::local_cmaes(ObjectiveFn(valley), lower, upper, {1.0, 1.0, 1.0}, 1e9, 100,
                                     plexor::local_cmaes_seed(5, 1));
    ASSERT_FALSE(found.ok());
    EXPECT_EQ(found.error().kind, MinimizeErrorKind::NonFiniteObjective);
    EXPECT_TRUE(found.error().in_polish);
    EXPECT_EQ(valley.calls.size(), 4u);
}

}  // namespace
