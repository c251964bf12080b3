#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <stdexcept>
#include <vector>

#include "core/drivers/complex_task.h"
#include "core/algorithm/options.h"
#include "core/algorithm/population.h"
#include "core/algorithm/random.h"

namespace {

using plexor::ComplexTask;
using plexor::ComplexTaskResult;
using plexor::Config;
using plexor::Point;
using plexor::Population;

const std::vector<double> lower = {-5.0, -5.0, -4.0};
const std::vector<double> upper = {6.0, 5.0, 5.0};

double sphere(const double* x, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += x[i] * x[i];
    return sum;
}

// Sphere that logs every call and returns `failure` at call `failing_call`.
struct LoggedSphere {
    std::size_t failing_call = 0;  // 0: never
    double failure = std::numeric_limits<double>::quiet_NaN();
    std::vector<double> points;
    std::vector<double> values;
    double operator()(const double* x, std::size_t n) {
        points.insert(points.end(), x, x + n);
        values.push_back(values.size() + 1 == failing_call ? failure : sphere(x, n));
        return values.back();
    }
};

Config task_config(std::int32_t simplex_size, std::int32_t evolution_steps) {
    plexor::SearchOptions options;
    options.max_evaluations = 1000;
    options.kstop = 3;
    options.pcento = 0.01;
    options.complexes = 2;
    options.points_per_complex = 6;
    options.simplex_size = simplex_size;
    options.evolution_steps = evolution_steps;
    options.parameter_epsilon = 1e-4;
    auto config = plexor::resolve_config(options, lower, upper);
    if (!config) throw std::logic_error(config.error().message());
    return config.value();
}

// A sorted complex of uniform points and the spread of a wider population.
ComplexTask make_task(const Config& config, std::int32_t stream_seed, std::size_t budget) {
    ComplexTask task;
    task.loop = 4;
    task.complex = 1;
    task.stream_seed = stream_seed;
    task.budget = budget;
    plexor::PortableRandom random(99);
    for (std::size_t j = 0; j < config.points_per_complex; ++j) {
        std::vector<double> x = plexor::sample_uniform_point(random, lower, upper);
        const double f = sphere(x.data(), x.size());
        task.points.push_back(Point{std::move(x), f});
    }
    plexor::sort_by_value(task.points);
    task.normalized_std = {0.2, 0.25, 0.3};
    return task;
}

ComplexTaskResult evolve(const ComplexTask& task, const Config& config, LoggedSphere& objective) {
    return plexor::evolve_complex(task, plexor::ObjectiveFn(objective), config, lower, upper);
}

bool same_points(const Population& a, const Population& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].x != b[i].x || a[i].f != b[i].f) return false;
    }
    return true;
}

TEST(SplitLoopBudget, EvenSharesCappedAtTheNeed) {
    struct Case {
        std::size_t remaining;
        std::size_t complexes;
        std::size_t need;
        std::vector<std::size_t> expected;
    };
    const std::vector<Case> cases = {
        {100, 3, 6, {6, 6, 6}},       // plenty: every task gets what it can use
        {13, 3, 6, {5, 4, 4}},        // the first remaining mod c get one more
        {10, 4, 15, {3, 3, 2, 2}},
        {2, 4, 3, {1, 1, 0, 0}},      // fewer calls than complexes
        {1, 5, 3, {1, 0, 0, 0, 0}},   // the last call of the search
        {20, 3, 6, {6, 6, 6}},        // capped shares leave calls to the next loop
        {7, 1, 30, {7}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.remaining << " over " << c.complexes);
        EXPECT_EQ(plexor::split_loop_budget(c.remaining, c.complexes, c.need), c.expected);
    }
}

// The two properties the search's budget rests on, over a grid of loops.
TEST(SplitLoopBudget, NeverMoreThanRemainsAndAlwaysProgress) {
    for (std::size_t remaining = 0; remaining <= 60; ++remaining) {
        for (std::size_t complexes = 1; complexes <= 7; ++complexes) {
            for (std::size_t need : {3, 9, 30}) {
                const auto budgets = plexor::split_loop_budget(remaining, complexes, need);
                std::size_t total = 0;
                for (std::size_t b : budgets) total += b;
                EXPECT_LE(total, remaining);
                EXPECT_EQ(budgets[0] > 0, remaining > 0);
            }
        }
    }
}

TEST(EvolveComplex, RecordsEveryCallAndSpendsAtMostItsBudget) {
    const Config config = task_config(4, 6);  // 6 steps: 6 to 18 calls
    for (std::size_t budget : {0, 1, 2, 5, 6, 11, 18}) {
        SCOPED_TRACE(budget);
        const ComplexTask task = make_task(config, 1234, budget);
        LoggedSphere objective;
        const ComplexTaskResult result = evolve(task, config, objective);

        EXPECT_EQ(result.complex, task.complex);
        EXPECT_EQ(result.evaluated_values, objective.values);
        EXPECT_EQ(result.evaluated_points, objective.points);
        EXPECT_FALSE(result.failed());
        EXPECT_LE(result.evaluations(), budget);
        // Every step makes a call, so a budget within the steps is spent whole.
        if (budget <= config.evolution_steps) {
            EXPECT_EQ(result.evaluations(), budget);
        }

        // The evolved complex is sorted, and each of its points is one it
        // started with or one that was evaluated.
        ASSERT_EQ(result.points.size(), config.points_per_complex);
        for (std::size_t j = 0; j < result.points.size(); ++j) {
            const Point& point = result.points[j];
            if (j > 0) {
                EXPECT_FALSE(plexor::ranks_before(point.f, result.points[j - 1].f));
            }
            bool known = false;
            for (const Point& start : task.points) known |= start.x == point.x && start.f == point.f;
            for (std::size_t i = 0; i < result.evaluations(); ++i) {
                const double* x = &result.evaluated_points[i * lower.size()];
                known |= std::vector<double>(x, x + lower.size()) == point.x &&
                         result.evaluated_values[i] == point.f;
            }
            EXPECT_TRUE(known) << "point " << j;
        }
    }
}

TEST(EvolveComplex, ResultDependsOnlyOnTheTask) {
    const Config config = task_config(3, 6);
    LoggedSphere first;
    LoggedSphere again;
    LoggedSphere other_stream;
    const ComplexTaskResult a = evolve(make_task(config, 77, 18), config, first);
    const ComplexTaskResult b = evolve(make_task(config, 77, 18), config, again);
    const ComplexTaskResult c = evolve(make_task(config, 78, 18), config, other_stream);
    EXPECT_EQ(a.evaluated_points, b.evaluated_points);
    EXPECT_TRUE(same_points(a.points, b.points));
    EXPECT_NE(a.evaluated_points, c.evaluated_points);
}

// A task stopped by a non-finite value at call k has made k calls and holds
// the complex that the same task with a budget of k - 1 ends with: a step cut
// short by the budget and a step stopped by the failure both leave the
// complex unchanged.
TEST(EvolveComplex, NonFiniteValueStopsTheTaskAtThatCall) {
    const Config config = task_config(4, 8);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        std::size_t failing_call;
        double value;
        const char* message;
    };
    const std::vector<Case> cases = {
        {1, nan, "objective returned a non-finite value: NaN"},
        {2, -inf, "objective returned a non-finite value: -inf"},
        {3, nan, "objective returned a non-finite value: NaN"},
        {7, inf, "objective returned a non-finite value: inf"},
        {12, nan, "objective returned a non-finite value: NaN"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing_call);
        LoggedSphere failing;
        failing.failing_call = c.failing_call;
        failing.failure = c.value;
        const ComplexTaskResult stopped = evolve(make_task(config, 5, 24), config, failing);
        ASSERT_TRUE(stopped.failed());
        ASSERT_EQ(stopped.evaluations(), c.failing_call);
        EXPECT_EQ(failing.values.size(), c.failing_call);
        EXPECT_EQ(stopped.failure()->message(), c.message);

        LoggedSphere clean;
        const ComplexTaskResult short_budget =
            evolve(make_task(config, 5, c.failing_call - 1), config, clean);
        EXPECT_TRUE(same_points(stopped.points, short_budget.points));
        EXPECT_EQ(std::vector<double>(stopped.evaluated_values.begin(),
                                      stopped.evaluated_values.end() - 1),
                  short_budget.evaluated_values);
    }
}

}  // namespace
