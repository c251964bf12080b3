// The searches with their points fetched in batches: every call of the
// one-point search is made, in the same order, and the outcome is the same;
// the initial population comes in one fetch.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/drivers/batched_search.h"
#include "core/drivers/independent_search.h"
#include "core/drivers/minimize.h"
#include "core/drivers/side_by_side_tasks.h"
#include "core/objective/batched_source.h"

namespace {

using plexor::BatchedSource;
using plexor::BatchFetcher;
using plexor::ObjectiveFn;
using plexor::SearchOptions;

// The curvature of each term at zero is 2 - 0.3 * 16 = -2.8, so the origin is a local maximum with
// minima on both sides, which gives the search more to do than a plain sphere.
double bumpy(const double* x, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += x[i] * x[i] + 0.3 * std::cos(4.0 * x[i]);
    return sum;
}

// Fetches with bumpy(), recording each fetch's size and every point.
struct RecordingFetcher : BatchFetcher {
    std::vector<std::size_t> sizes;
    std::vector<double> points;
    // A point whose first coordinate lies above this value yields NaN. No coordinate exceeds
    // infinity, so the default never fails.
    double failure_above = std::numeric_limits<double>::infinity();
    void fetch(const double* const* x, std::size_t count, std::size_t n, double* values) override {
        sizes.push_back(count);
        // A point is recorded before it is evaluated, and the loop goes on after a NaN, so a batch
        // with a failing point is still recorded whole.
        for (std::size_t i = 0; i < count; ++i) {
            points.insert(points.end(), x[i], x[i] + n);
            values[i] = x[i][0] > failure_above ? std::nan("") : bumpy(x[i], n);
        }
    }
};

// The one-point counterpart of RecordingFetcher: the same function, failure rule and flat layout
// of n doubles per point, so the two recordings can be compared directly.
struct Recording {
    std::vector<double> points;
    double failure_above = std::numeric_limits<double>::infinity();
    double operator()(const double* x, std::size_t n) {
        points.insert(points.end(), x, x + n);
        return x[0] > failure_above ? std::nan("") : bumpy(x, n);
    }
};

// Comparing bit patterns is stricter than == on doubles: 0.0 and -0.0 differ, and a NaN equals a
// NaN with the same bits.
std::vector<std::uint64_t> bits(const std::vector<double>& values) {
    std::vector<std::uint64_t> out(values.size());
    std::memcpy(out.data(), values.data(), values.size() * sizeof(double));
    return out;
}

// Both searches of a comparison must get the same options, the seed above all, or their points
// would differ for reasons that have nothing to do with batching.
SearchOptions options(std::int32_t budget, std::int32_t complexes) {
    SearchOptions options;
    options.max_evaluations = budget;
    options.kstop = 3;
    options.pcento = 0.001;
    options.seed = 7;
    options.complexes = complexes;
    options.parameter_epsilon = 1e-4;
    return options;
}

TEST(BatchedSearch, SerialMakesTheOnePointSearchsCallsAndOutcome) {
    const std::vector<double> lower(3, -2.0), upper(3, 3.0);
    // The first pass never fails. In the second, the top tenth of the first coordinate's range of
    // -2 to 3 gives NaN, so both searches must agree on the failure too.
    for (double failure_above : {std::numeric_limits<double>::infinity(), 2.5}) {
        Recording one;
        one.failure_above = failure_above;
        RecordingFetcher fetcher;
        fetcher.failure_above = failure_above;
        BatchedSource source(fetcher);
        const SearchOptions opts = options(1500, 4);
        auto expected = plexor::minimize(ObjectiveFn(one), lower, upper, opts);
        auto batched = plexor::minimize_batched(ObjectiveFn(source), source, lower, upper, opts);
        ASSERT_FALSE(fetcher.sizes.empty());
        EXPECT_EQ(fetcher.sizes.front(), 4u * 7u);  // the initial population in one fetch
        ASSERT_EQ(batched.ok(), expected.ok());
        if (expected.ok()) {
            EXPECT_EQ(bits(fetcher.points), bits(one.points));
            EXPECT_EQ(bits(batched.value().best_x), bits(expected.value().best_x));
            EXPECT_EQ(batched.value().evaluations, expected.value().evaluations);
            EXPECT_EQ(batched.value().history.size(), expected.value().history.size());
        } else {
            // The points are left out of this comparison: a fetch evaluates its whole batch and
            // may record points beyond the failing one, where the one-point search has already
            // stopped.
            EXPECT_EQ(batched.error().history.size(), expected.error().history.size());
            EXPECT_EQ(batched.error().kind, expected.error().kind);
        }
    }
}

TEST(BatchedSearch, IndependentGivesTheOnePointSearchsOutcome) {
    const std::vector<double> lower(3, -2.0), upper(3, 3.0);
    Recording one;
    RecordingFetcher fetcher;
    BatchedSource source(fetcher);
    const SearchOptions opts = options(1500, 4);
    auto expected = plexor::minimize_independent(ObjectiveFn(one), lower, upper, opts);
    auto batched =
        plexor::minimize_independent_batched(ObjectiveFn(source), source, lower, upper, opts);
    ASSERT_TRUE(expected.ok());
    // The one-point variant can return without having completed, so this is settled before its
    // outcome is compared.
    ASSERT_TRUE(expected.value().completed());
    ASSERT_TRUE(batched.ok());
    EXPECT_EQ(fetcher.sizes.front(), 4u * 7u);
    // No failure limit is set here, so the two recordings must agree from the first point to the
    // last.
    EXPECT_EQ(bits(fetcher.points), bits(one.points));
    EXPECT_EQ(bits(batched.value().best_x), bits(expected.value().outcome.best_x));
    EXPECT_EQ(batched.value().evaluations, expected.value().outcome.evaluations);
}

}  // namespace

namespace {

// The side-by-side tasks: each fetch holds one point of every complex still
// evolving, the evaluations come back in the one-point search's order, and
// the outcome is that search's, also when a task fails.
TEST(BatchedSearch, TasksSideBySideFetchOnePointPerComplexAndKeepTheSearchsOrder) {
    const std::vector<double> lower(3, -2.0), upper(3, 3.0);
    // With 2.9 only the top 2 percent of the first coordinate's range fails, which leaves the
    // initial population a fair chance to pass, so that the failure falls into a task.
    for (double failure_above : {std::numeric_limits<double>::infinity(), 2.9}) {
        Recording one;
        one.failure_above = failure_above;
        RecordingFetcher fetcher;
        fetcher.failure_above = failure_above;
        BatchedSource source(fetcher);
        // Holds the evaluations as they are handed back complex after complex, while
        // fetcher.points has them round by round, mixed across the complexes.
        std::vector<double> in_order;
        plexor::TaskWorkspaces workspaces;
        const SearchOptions opts = options(1500, 4);
        // Brings the one-point result into the form the batched search returns, so that values and
        // errors compare field by field.
        auto expected = plexor::as_minimize_result(
            plexor::minimize_independent(ObjectiveFn(one), lower, upper, opts));
        auto side_by_side = plexor::minimize_independent_batched(
            ObjectiveFn(source), source, lower, upper, opts,
            [&](const std::vector<plexor::ComplexTask>& tasks, const plexor::Config& config) {
                // The first callback evaluates a whole round at once; the second receives single
                // evaluations in the search's order and passes the value on unchanged.
                return plexor::run_tasks_side_by_side(
                    tasks, config, lower, upper,
                    [&](const std::vector<plexor::TaskEvaluation>& round, std::size_t n,
                        std::vector<double>& values) {
                        std::vector<const double*> points;
                        for (const plexor::TaskEvaluation& at : round) points.push_back(at.x);
                        // fetch() writes one value per point and does not resize, so `values` must
                        // already have room for the whole round.
                        fetcher.fetch(points.data(), points.size(), n, values.data());
                        return true;
                    },
                    [&](const plexor::TaskEvaluation& at, double f) {
                        // The 3 is the number of parameters set by the bounds above.
                        in_order.insert(in_order.end(), at.x, at.x + 3);
                        return f;
                    },
                    workspaces);
            });
        ASSERT_EQ(side_by_side.ok(), expected.ok());
        // More than two fetches means that tasks were evolving before the search ended, so the
        // failing pass does not stop at the initial population.
        ASSERT_GT(fetcher.sizes.size(), 2u);
        EXPECT_EQ(fetcher.sizes.front(), 4u * 7u);
        std::size_t widest = 0;
        // Starts at 1 because the initial fetch of 28 points would hide the width of the rounds.
        for (std::size_t i = 1; i < fetcher.sizes.size(); ++i)
            widest = std::max(widest, fetcher.sizes[i]);
        EXPECT_EQ(widest, 4u);  // one point of each of the four complexes
        // The search's order: the initial population, then every loop's
        // evaluations complex after complex.
        const std::size_t initial = 4u * 7u * 3u;
        // The initial population is 84 doubles. The smaller length applies if the one-point search
        // stopped within it, since the fetch holds the points after the failure as well.
        const std::size_t first = std::min(initial, one.points.size());
        std::vector<double> searched(fetcher.points.begin(), fetcher.points.begin() + first);
        searched.insert(searched.end(), in_order.begin(), in_order.end());
        if (expected.ok()) {
            EXPECT_EQ(bits(searched), bits(one.points));
            EXPECT_EQ(bits(side_by_side.value().best_x), bits(expected.value().best_x));
            EXPECT_EQ(side_by_side.value().evaluations, expected.value().evaluations);
            EXPECT_EQ(side_by_side.value().history.size(), expected.value().history.size());
        } else {
            // The failing evaluation is the one-point search's last call.
            EXPECT_EQ(bits(searched), bits(one.points));
            EXPECT_EQ(side_by_side.error().kind, expected.error().kind);
            EXPECT_EQ(side_by_side.error().history.size(), expected.error().history.size());
        }
    }
}

}  // namespace
