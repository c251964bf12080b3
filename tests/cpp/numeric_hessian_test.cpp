/*
 * Checks numeric_hessian against a polynomial whose second derivatives are known, both inside the
 * box and on a bound, and then against an objective that fails on one side of the point.
 */
#include "core/drivers/numeric_hessian.h"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace plexor {
namespace {

// 3 a^2 + a b + 2 b^2 + c^4 (c not differentiated): Hessian [[6, 1], [1, 4]].
struct Quadratic {
    int calls = 0;
    double operator()(const double* x, std::size_t) {
        ++calls;
        return 3 * x[0] * x[0] + x[0] * x[1] + 2 * x[1] * x[1] + std::pow(x[2], 4);
    }
};

TEST(NumericHessian, CentralInsideAndOneSidedAtABound) {
    for (double a : {0.3, 1.0}) {  // 1.0 lies on a's upper bound
        Quadratic q;
        const HessianReport h = numeric_hessian(ObjectiveFn(q), {a, -0.5, 2.0}, {0, 1}, {1, 1},
                                                {-1, -1, -1}, {1, 1, 3});
        ASSERT_TRUE(h.complete);
        EXPECT_NEAR(h.matrix[0], 6.0, 1e-3);
        EXPECT_NEAR(h.matrix[1], 1.0, 1e-3);
        // Exact equality, unlike the tolerances around it: the two mixed entries must be the same
        // number, not two separate estimates.
        EXPECT_EQ(h.matrix[1], h.matrix[2]);
        EXPECT_NEAR(h.matrix[3], 4.0, 1e-3);
        EXPECT_EQ(h.evaluations, static_cast<std::size_t>(q.calls));
    }
}

TEST(NumericHessian, AFailedEvaluationLeavesNoMatrix) {
    // The value at 0.5 itself is finite; NaN appears just for probes above it, so the failure
    // comes from a difference step.
    auto failing = [](const double* x, std::size_t) { return x[0] > 0.5 ? NAN : x[0] * x[0]; };
    const HessianReport h = numeric_hessian(ObjectiveFn(failing), {0.5}, {0}, {0.5}, {0}, {1});
    EXPECT_FALSE(h.complete);
    EXPECT_TRUE(std::isnan(h.matrix[0]));
}

}  // namespace
}  // namespace plexor
