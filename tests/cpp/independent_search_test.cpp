/*
 * Drives the independent-complex search with a sphere objective and checks its outcome, its budget
 * and the contract with the code that runs its tasks. The search gets two callbacks: one evaluates
 * the initial population as a batch, the other evolves one task per complex in each loop and
 * returns the results in complex order. Both end in the same Sphere, whose record of calls gives
 * the tests a count that does not come from the search itself. That record grows over the object's
 * life, so compared searches each need a fresh Sphere, and it is read whole only once the search
 * has returned.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "core/drivers/independent_search.h"
#include "core/drivers/minimize.h"
#include "core/algorithm/stream_seed.h"

namespace {

using plexor::ComplexTask;
using plexor::ComplexTaskResult;
using plexor::Config;
using plexor::IndependentOutcome;
using plexor::SearchOptions;
using plexor::StopRequest;
using plexor::TaskResults;
using plexor::Termination;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

std::vector<double> lower_bounds(std::size_t n) { return std::vector<double>(n, -5.0); }
std::vector<double> upper_bounds(std::size_t n) {
    std::vector<double> upper(n, 5.0);
    upper[0] = 7.0;  // bounds of unequal widths
    return upper;
}

// The stopping tolerances are loose enough here for a search to end before its budget. Tests that
// count calls exactly use budget_only instead.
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

// Runs end only on the budget.
SearchOptions budget_only(std::int32_t max_evaluations, std::int32_t complexes = 2) {
    // Only the two tolerances change. With 0 and 1e-300 they are not met in runs this short, which
    // the tests that expect the budget to be spent exactly depend on.
    SearchOptions options = options_with(max_evaluations, complexes);
    options.pcento = 0.0;
    options.parameter_epsilon = 1e-300;
    return options;
}

// The sphere, safe to call from several threads: it logs every call under a
// lock, and returns `failure` at the point `failing_point` or at call
// `failing_call` (counted in the order calls arrive).
struct Sphere {
    // Left empty, no point fails. When set, it must have as many coordinates as the points of the
    // search, since the comparison reads n of them.
    std::vector<double> failing_point;
    // Zero means no call fails, because the count is at least 1 by the time it is compared.
    std::size_t failing_call = 0;
    double failure = nan;
    // Guards calls and values. It also makes Sphere uncopyable, so the wrappers refer to the
    // caller's object and the record can be read from there afterwards.
    std::mutex mutex;
    std::vector<std::vector<double>> calls;
    // Entry i belongs to entry i of calls, as both are added under one hold of the lock.
    std::vector<double> values;

    double operator()(const double* x, std::size_t n) {
        double f = 0.0;
        for (std::size_t i = 0; i < n; ++i) f += x[i] * x[i];
        // The sum needs no lock, but everything from here does: the place in calls decides whether
        // this call fails, and the point and its value must land at the same index.
        std::lock_guard<std::mutex> hold(mutex);
        calls.emplace_back(x, x + n);
        // The point is recorded before the test, so the count starts at 1 and a failing_call of 1
        // hits the first call.
        if (calls.size() == failing_call ||
            (!failing_point.empty() && std::equal(x, x + n, failing_point.begin())))
            f = failure;
        values.push_back(f);
        return f;
    }
};

// How a runner executes a loop's tasks. Every runner hands back the results
// in complex order.
enum class Order { in_order, reversed, threads };

// The in-order case uses the library's own runner. The other two evolve each complex on their own
// and go on with the remaining complexes even after one has failed, so the search must reach the
// same outcome from results that contain more work than it needs.
TaskResults run_in(Order order, const std::vector<ComplexTask>& tasks, plexor::ObjectiveFn objective,
                   const Config& config, const std::vector<double>& lower,
                   const std::vector<double>& upper) {
    if (order == Order::in_order)
        return plexor::run_tasks_in_process(tasks, objective, config, lower, upper);
    // Sized before any task starts, so each task writes only its own element. The threads then
    // need no lock, and the results are in complex order whatever order they finish in.
    std::vector<ComplexTaskResult> results(tasks.size());
    auto run = [&](std::size_t k) {
        results[k] = plexor::evolve_complex(tasks[k], objective, config, lower, upper);
    };
    if (order == Order::reversed) {
        // Testing before decrementing lets an unsigned k run from size - 1 down to 0 without
        // wrapping inside the body.
        for (std::size_t k = tasks.size(); k-- > 0;) run(k);
    } else {
        std::vector<std::thread> threads;
        for (std::size_t k = 0; k < tasks.size(); ++k) threads.emplace_back(run, k);
        // All threads must be joined before results is returned, since they write into it by
        // reference, and destroying a thread that is still joinable ends the program.
        for (std::thread& thread : threads) thread.join();
    }
    return results;
}

// The bounds are captured by the runner because a TaskRunner receives only the tasks and the
// configuration. All captures are references to locals or parameters, which is sound as the
// callbacks are not used after this function returns.
plexor::Result<IndependentOutcome, plexor::MinimizeError> search(Sphere& sphere, std::size_t n,
                                                                 const SearchOptions& options,
                                                                 Order order = Order::in_order) {
    const std::vector<double> lower = lower_bounds(n);
    const std::vector<double> upper = upper_bounds(n);
    plexor::ObjectiveFn objective(sphere);
    const plexor::BatchEvaluator evaluate = [&](const std::vector<std::vector<double>>& points) {
        return plexor::evaluate_batch_in_process(points, objective);
    };
    const plexor::TaskRunner run = [&](const std::vector<ComplexTask>& tasks,
                                       const Config& config) {
        return run_in(order, tasks, objective, config, lower, upper);
    };
    return plexor::minimize_independent(lower, upper, options, evaluate, run);
}

// Unwraps the result and gives an empty outcome after recording a failure, so that the caller can
// go on. An accepted search may still carry a failure or a stop request: those are part of the
// outcome, and the tests of non-finite values get theirs through here.
IndependentOutcome completed_search(Sphere& sphere, std::size_t n, const SearchOptions& options,
                                    Order order = Order::in_order) {
    auto result = search(sphere, n, options, order);
    EXPECT_TRUE(result.ok());
    return result.ok() ? result.value() : IndependentOutcome();
}

// Lets NaN compare equal to the same NaN, and keeps 0.0 apart from -0.0.
std::uint64_t bits(double value) {
    std::uint64_t pattern = 0;
    std::memcpy(&pattern, &value, sizeof pattern);
    return pattern;
}

std::vector<std::uint64_t> bits(const std::vector<double>& values) {
    std::vector<std::uint64_t> patterns;
    for (double value : values) patterns.push_back(bits(value));
    return patterns;
}

// Numbers are compared by their bits, so two searches that both failed on the first call, with NaN
// as their best value, count as the same.
void expect_same(const IndependentOutcome& a, const IndependentOutcome& b) {
    EXPECT_EQ(a.failure.has_value(), b.failure.has_value());
    if (a.failure && b.failure) {
        EXPECT_EQ(a.failure->message(), b.failure->message());
    }
    EXPECT_EQ(a.stop_requested, b.stop_requested);
    EXPECT_EQ(bits(a.outcome.best_x), bits(b.outcome.best_x));
    EXPECT_EQ(bits(a.outcome.best_f), bits(b.outcome.best_f));
    EXPECT_EQ(a.outcome.evaluations, b.outcome.evaluations);
    EXPECT_EQ(a.outcome.loops, b.outcome.loops);
    EXPECT_EQ(a.outcome.termination, b.outcome.termination);
    // ASSERT, because the loop below indexes both histories by the length of the first.
    ASSERT_EQ(a.outcome.history.size(), b.outcome.history.size());
    for (std::size_t i = 0; i < a.outcome.history.size(); ++i) {
        const plexor::LoopRecord& x = a.outcome.history[i];
        const plexor::LoopRecord& y = b.outcome.history[i];
        EXPECT_EQ(x.loop_index, y.loop_index);
        EXPECT_EQ(x.evaluations, y.evaluations);
        EXPECT_EQ(x.complexes, y.complexes);
        EXPECT_EQ(bits(x.best_f), bits(y.best_f));
        EXPECT_EQ(bits(x.worst_f), bits(y.worst_f));
        EXPECT_EQ(bits(x.geometric_range), bits(y.geometric_range));
        EXPECT_EQ(bits(x.best_x), bits(y.best_x));
    }
}

// What every search that reached its stopping tests shows.
void expect_consistent(const IndependentOutcome& ended, const SearchOptions& options,
                       std::size_t calls) {
    const plexor::MinimizeOutcome& outcome = ended.outcome;
    // The checks below hold only for a search that ended by its own tests, not for one that failed
    // or was stopped.
    ASSERT_TRUE(ended.completed());
    EXPECT_EQ(outcome.evaluations, calls);
    EXPECT_LE(outcome.evaluations, static_cast<std::size_t>(options.max_evaluations));
    if (outcome.termination == Termination::max_evaluations) {
        EXPECT_EQ(outcome.evaluations, static_cast<std::size_t>(options.max_evaluations));
    }
    // Entry 0 describes the initial population and each completed loop adds one, so two loops give
    // three entries.
    ASSERT_EQ(outcome.history.size(), outcome.loops + 1);
    for (std::size_t i = 0; i < outcome.history.size(); ++i) {
        EXPECT_EQ(outcome.history[i].loop_index, i);
        EXPECT_LE(outcome.history[i].best_f, outcome.history[i].worst_f);
        // Every loop makes a call while budget remains.
        if (i > 0) {
            EXPECT_GT(outcome.history[i].evaluations, outcome.history[i - 1].evaluations);
        }
    }
    EXPECT_EQ(outcome.history.back().evaluations, outcome.evaluations);
    EXPECT_EQ(outcome.history.back().best_f, outcome.best_f);
}

// Threads make calls in no fixed order, so records are compared as sorted lists. Repeated points
// still count, which a set would hide.
std::vector<std::vector<double>> sorted(std::vector<std::vector<double>> calls) {
    std::sort(calls.begin(), calls.end());
    return calls;
}

TEST(IndependentSearch, OutcomeDoesNotDependOnWhereOrInWhichOrderTasksRun) {
    struct Case {
        const char* name;
        std::size_t n;
        SearchOptions options;
    };
    SearchOptions given_counts = options_with(3000, 4);
    // Starts with 4 complexes and may go down to 2, with simplexes of 4 drawn from 7 points.
    given_counts.points_per_complex = 7;
    given_counts.simplex_size = 4;
    given_counts.evolution_steps = 5;
    given_counts.min_complexes = 2;
    SearchOptions whole_simplex = options_with(3000, 3);
    whole_simplex.points_per_complex = 4;
    whole_simplex.simplex_size = 4;
    SearchOptions with_initial = options_with(3000);
    with_initial.include_initial = true;
    with_initial.initial_point = std::vector<double>{0.5, -0.5, 1.0};
    with_initial.seed = -12345;
    // In the last case n = 3 gives 7 points per complex and a population of 14. The 23 calls left
    // are fewer than the 42 a loop of two tasks may take, so the budget can run out within the
    // first loop.
    const std::vector<Case> cases = {
        {"defaults", 3, options_with(5000)},
        {"shrinking complexes, simplex within the complex", 2, given_counts},
        {"simplex of the whole complex", 5, whole_simplex},
        {"initial point included", 3, with_initial},
        {"budget ends inside a loop", 3, budget_only(2 * 7 + 23)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sphere in_order;
        const IndependentOutcome reference = completed_search(in_order, c.n, c.options);
        expect_consistent(reference, c.options, in_order.calls.size());
        // Without a completed loop the runner's order could not matter and the comparison would
        // prove nothing.
        EXPECT_GE(reference.outcome.loops, 1u);
        for (Order order : {Order::reversed, Order::threads}) {
            Sphere other;
            expect_same(completed_search(other, c.n, c.options, order), reference);
            // Equal outcomes could hide different work, so the points evaluated must agree as
            // well.
            EXPECT_EQ(sorted(other.calls), sorted(in_order.calls));
        }
    }
}

TEST(IndependentSearch, BudgetIsNeverExceededAndSpentExactly) {
    // n = 3 and 2 complexes: 7 points per complex, a population of 14, and
    // at most 3 * 7 calls per task.
    struct Case {
        std::int32_t max_evaluations;
        std::int32_t complexes;
        std::int32_t min_complexes;
    };
    // With 14 + 42 the first loop can be served in full and with 14 + 43 one call is left over for
    // the next. Four complexes of 7 make a population of 28, hence the cases that start from 28.
    const std::vector<Case> cases = {
        {1, 2, 2},      {5, 2, 2},         // within the initial population
        {14, 2, 2},     {15, 2, 2},        // the population, then one call more
        {14 + 13, 2, 2},                   // the first loop ends on the budget
        {14 + 42, 2, 2},                   // the first loop's full need
        {14 + 43, 2, 2},                   // a later loop ends on the budget
        {28 + 7, 4, 1}, {28 + 200, 4, 1},  // complexes shrink while the budget runs out
        {1000, 3, 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max_evaluations);
        SearchOptions options = budget_only(c.max_evaluations, c.complexes);
        options.min_complexes = c.min_complexes;
        Sphere sphere;
        const IndependentOutcome ended = completed_search(sphere, 3, options);
        expect_consistent(ended, options, sphere.calls.size());
        EXPECT_EQ(ended.outcome.termination, Termination::max_evaluations);
        // Counts the calls that arrived at the objective, so neither an overrun nor an unspent
        // rest can be hidden by the search's own figure.
        EXPECT_EQ(sphere.calls.size(), static_cast<std::size_t>(c.max_evaluations));
    }
}

// The points of a loop's complexes, in a fixed order, to compare as sets.
std::vector<std::pair<std::vector<double>, double>> point_set(const std::vector<plexor::Population>& complexes) {
    std::vector<std::pair<std::vector<double>, double>> points;
    for (const plexor::Population& complex : complexes) {
        for (const plexor::Point& point : complex) points.emplace_back(point.x, point.f);
    }
    // Pairs sort by point and then by value. The order also serves std::includes, which requires
    // both of its ranges to be sorted.
    std::sort(points.begin(), points.end());
    return points;
}

// Each loop hands out one task per complex: its members in rank order, the
// stream of the fixed rule, and its share of the budget that remains. The
// evolved complexes come back whole: the next loop's complexes hold their
// points, all of them or, after a reduction, some of them.
TEST(IndependentSearch, TasksCarryTheirComplexStreamAndShare) {
    SearchOptions options = budget_only(200, 4);
    // Three points in each of 4 complexes make an initial population of 12, which leaves 188 of
    // the 200 calls to the loops.
    options.points_per_complex = 3;
    options.min_complexes = 2;
    options.seed = 31;
    const std::size_t n = 2;
    const std::vector<double> lower = lower_bounds(n);
    const std::vector<double> upper = upper_bounds(n);
    Sphere sphere;
    plexor::ObjectiveFn objective(sphere);
    const plexor::BatchEvaluator evaluate = [&](const std::vector<std::vector<double>>& points) {
        return plexor::evaluate_batch_in_process(points, objective);
    };
    // Gains one entry each time the runner is called, so its size plus one is the number of the
    // loop being handed out.
    std::vector<std::size_t> complexes_by_loop;
    std::vector<std::pair<std::vector<double>, double>> evolved;
    const plexor::TaskRunner run = [&](const std::vector<ComplexTask>& tasks,
                                       const Config& config) {
        const std::size_t loop = complexes_by_loop.size() + 1;
        const std::size_t c = tasks.size();
        std::vector<plexor::Population> complexes;
        for (const ComplexTask& task : tasks) complexes.push_back(task.points);
        const auto handed_out = point_set(complexes);
        // The last entry is still the previous loop's count, because the current one is added only
        // after this comparison. With an equal count no point may be missing; with a smaller one
        // the points need only be among the evolved ones.
        if (loop > 1 && c == complexes_by_loop.back()) {
            EXPECT_EQ(handed_out, evolved) << "loop " << loop;
        } else if (loop > 1) {
            EXPECT_TRUE(std::includes(evolved.begin(), evolved.end(), handed_out.begin(),
                                      handed_out.end()))
                << "loop " << loop;
        }
        complexes_by_loop.push_back(c);
        // Must be worked out before the tasks run, while the calls recorded are still those of the
        // population and the earlier loops. The last argument is the most a single task may use,
        // three calls for each evolution step.
        const std::vector<std::size_t> shares = plexor::split_loop_budget(
            config.max_evaluations - sphere.calls.size(), c, 3 * config.evolution_steps);
        for (std::size_t k = 0; k < c; ++k) {
            EXPECT_EQ(tasks[k].loop, loop);
            EXPECT_EQ(tasks[k].complex, k);
            // The 31 is the seed set in the options above; the two must change together.
            EXPECT_EQ(tasks[k].stream_seed, plexor::stream_seed(31, loop, k));
            EXPECT_EQ(tasks[k].budget, shares[k]);
            EXPECT_EQ(tasks[k].points.size(), 3u);
        }
        // Member j of complex k holds rank j * c + k: read that way, the
        // tasks' points are in ascending order.
        for (std::size_t rank = 1; rank < 3 * c; ++rank) {
            // With c = 4, rank 5 is member 1 of complex 1, and the rank before it, 4, is member 1
            // of complex 0. The check is that no point ranks before its predecessor, so ties are
            // allowed.
            const double f = tasks[rank % c].points[rank / c].f;
            const double before = tasks[(rank - 1) % c].points[(rank - 1) / c].f;
            EXPECT_FALSE(plexor::ranks_before(f, before)) << "loop " << loop << " rank " << rank;
        }
        TaskResults results = plexor::run_tasks_in_process(tasks, objective, config, lower, upper);
        complexes.clear();
        for (const ComplexTaskResult& result : results.value()) complexes.push_back(result.points);
        // Kept for the next call of the runner, which compares the points it is handed with these.
        evolved = point_set(complexes);
        return results;
    };
    auto result = plexor::minimize_independent(lower, upper, options, evaluate, run);
    ASSERT_TRUE(result.ok());
    // Secures the four entries read below, and enough loops at a constant count for the exact
    // comparison above to be used.
    ASSERT_GE(complexes_by_loop.size(), 6u);
    // One complex is dropped after each loop until min_complexes, here 2, is reached.
    EXPECT_EQ(std::vector<std::size_t>(complexes_by_loop.begin(), complexes_by_loop.begin() + 4),
              (std::vector<std::size_t>{4, 3, 2, 2}));
}

// The serial search runs first and its earliest calls are the reference. The independent search is
// stopped as soon as its batch has been captured, so it needs no objective values.
TEST(IndependentSearch, InitialBatchHoldsTheSerialSearchsInitialPoints) {
    struct Case {
        const char* name;
        SearchOptions options;
    };
    SearchOptions with_initial = options_with(1000, 3);
    with_initial.include_initial = true;
    with_initial.initial_point = std::vector<double>{1.0, 2.0};
    const std::vector<Case> cases = {
        {"uniform points", options_with(1000, 3)},
        {"initial point first", with_initial},
        {"cut short by the budget", options_with(4, 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Sphere serial;
        ASSERT_TRUE(plexor::minimize(plexor::ObjectiveFn(serial), lower_bounds(2), upper_bounds(2),
                                     c.options)
                        .ok());
        std::vector<std::vector<double>> batch;
        const plexor::BatchEvaluator evaluate = [&](const std::vector<std::vector<double>>& points) {
            batch = points;
            // A stop in place of values ends the search before its first loop, so the runner below
            // must not be called.
            return plexor::BatchValues(StopRequest{});
        };
        const plexor::TaskRunner never = [](const std::vector<ComplexTask>&, const Config&) {
            ADD_FAILURE() << "no loop after a stopped batch";
            return TaskResults(StopRequest{});
        };
        ASSERT_TRUE(plexor::minimize_independent(lower_bounds(2), upper_bounds(2), c.options,
                                                 evaluate, never)
                        .ok());
        // Three complexes of 2 * 2 + 1 = 5 points make 15. In the last case the budget of 4 cuts
        // the batch to 4.
        const std::size_t size =
            std::min<std::size_t>(3 * 5, static_cast<std::size_t>(c.options.max_evaluations));
        ASSERT_EQ(batch.size(), size);
        // Order counts here, not only content: the initial point, where there is one, has to come
        // in the same place in both searches.
        EXPECT_EQ(batch, std::vector<std::vector<double>>(serial.calls.begin(),
                                                          serial.calls.begin() + size));
    }
}

// A non-finite value at call k ends the search there, with the best point of
// the k - 1 calls before it, the loops completed before it and their history.
TEST(IndependentSearch, NonFiniteValueGivesThePartialOutcome) {
    const SearchOptions options = budget_only(600, 3);  // 3 complexes of 7: 21 points
    Sphere clean;
    // The same search without a failure. Until the failing call both make the same calls, so its
    // history says what the partial outcome must contain.
    const IndependentOutcome full = completed_search(clean, 3, options);
    struct Case {
        std::size_t failing_call;
        double value;
        const char* message;
    };
    const std::vector<Case> cases = {
        {1, nan, "objective returned a non-finite value: NaN"},     // first of the batch
        {9, -inf, "objective returned a non-finite value: -inf"},   // inside the batch
        {22, nan, "objective returned a non-finite value: NaN"},    // first call of loop 1
        {60, inf, "objective returned a non-finite value: inf"},    // a later task of loop 1
        {400, nan, "objective returned a non-finite value: NaN"},   // a later loop
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.failing_call);
        Sphere counted;
        counted.failing_call = c.failing_call;
        counted.failure = c.value;
        const IndependentOutcome ended = completed_search(counted, 3, options);
        ASSERT_TRUE(ended.failure.has_value());
        EXPECT_EQ(ended.failure->message(), c.message);
        EXPECT_FALSE(ended.stop_requested);
        // Run in order, the search makes no call after the failing one, and the failing call
        // itself is counted.
        EXPECT_EQ(counted.calls.size(), c.failing_call);
        EXPECT_EQ(ended.outcome.evaluations, c.failing_call);

        // The best of the calls before the failing one.
        const auto best = std::min_element(counted.values.begin(), counted.values.end() - 1);
        if (c.failing_call == 1) {
            EXPECT_TRUE(std::isnan(ended.outcome.best_f));
            EXPECT_TRUE(ended.outcome.best_x.empty());
        } else {
            EXPECT_EQ(ended.outcome.best_f, *best);
            // The index of the best value is also the index of its point, as Sphere records the
            // two together.
            EXPECT_EQ(ended.outcome.best_x, counted.calls[best - counted.values.begin()]);
        }

        // The history of the clean search up to the last loop completed before
        // the failing call; none while the initial population is incomplete.
        std::size_t completed = 0;
        // The population takes 21 calls. A failure on call 9 therefore leaves no entry, while one
        // on call 22 leaves the population's entry alone and zero loops.
        while (completed < full.outcome.history.size() &&
               full.outcome.history[completed].evaluations < c.failing_call)
            ++completed;
        ASSERT_EQ(ended.outcome.history.size(), completed);
        // The population's entry is not a loop. Zero is handled separately because subtracting 1
        // from an unsigned 0 would wrap.
        EXPECT_EQ(ended.outcome.loops, completed == 0 ? 0 : completed - 1);
        for (std::size_t i = 0; i < completed; ++i) {
            EXPECT_EQ(ended.outcome.history[i].evaluations, full.outcome.history[i].evaluations);
            EXPECT_EQ(ended.outcome.history[i].best_x, full.outcome.history[i].best_x);
        }

        // The same failure, tied to the point rather than to the call count,
        // ends the search the same way whatever the order of the tasks.
        for (Order order : {Order::in_order, Order::reversed, Order::threads}) {
            Sphere keyed;
            // The last recorded call is the failing one. Only outcomes are compared below, since
            // the reversed and threaded runs may evaluate points of other tasks that the run in
            // order did not reach.
            keyed.failing_point = counted.calls.back();
            keyed.failure = c.value;
            expect_same(completed_search(keyed, 3, options, order), ended);
        }
    }
}

TEST(IndependentSearch, StopRequestEndsTheSearchWithTheCompletedLoops) {
    const SearchOptions options = budget_only(2000, 2);
    const std::size_t n = 2;
    Sphere clean;
    const IndependentOutcome full = completed_search(clean, n, options);
    // The clean search must reach a third loop, or the stop would not be requested at all.
    ASSERT_GE(full.outcome.loops, 3u);

    Sphere sphere;
    plexor::ObjectiveFn objective(sphere);
    const plexor::BatchEvaluator evaluate = [&](const std::vector<std::vector<double>>& points) {
        return plexor::evaluate_batch_in_process(points, objective);
    };
    std::size_t loop = 0;
    const plexor::TaskRunner stop_in_loop_three = [&](const std::vector<ComplexTask>& tasks,
                                                      const Config& config) {
        // Loops 1 and 2 run normally and the third is answered with a stop instead of results, so
        // no call is made for it.
        if (++loop == 3) return TaskResults(StopRequest{});
        return plexor::run_tasks_in_process(tasks, objective, config, lower_bounds(n),
                                            upper_bounds(n));
    };
    auto result = plexor::minimize_independent(lower_bounds(n), upper_bounds(n), options,
                                               evaluate, stop_in_loop_three);
    ASSERT_TRUE(result.ok());
    const IndependentOutcome& stopped = result.value();
    EXPECT_TRUE(stopped.stop_requested);
    EXPECT_FALSE(stopped.failure.has_value());
    EXPECT_EQ(stopped.outcome.loops, 2u);
    // The population and two loops. Entry 2 of the clean history is thus the state after loop 2,
    // which the stopped search must report unchanged.
    ASSERT_EQ(stopped.outcome.history.size(), 3u);
    EXPECT_EQ(stopped.outcome.evaluations, full.outcome.history[2].evaluations);
    EXPECT_EQ(stopped.outcome.best_f, full.outcome.history[2].best_f);
    EXPECT_EQ(stopped.outcome.best_x, full.outcome.history[2].best_x);
}

// A runner that breaks its contract is a fault of the program, not a result.
TEST(IndependentSearch, RunnerThatBreaksItsContractIsAnInternalFault) {
    using Tamper = void (*)(std::vector<ComplexTaskResult>&);
    // Each lambda captures nothing, so it converts to the plain function pointer Tamper. Each
    // alters otherwise genuine results in one way, so the exception can be traced to that breach.
    const std::vector<std::pair<const char*, Tamper>> cases = {
        {"results out of complex order",
         [](std::vector<ComplexTaskResult>& r) { std::swap(r[0], r[1]); }},
        {"a result missing", [](std::vector<ComplexTaskResult>& r) { r.pop_back(); }},
        {"a call beyond the budget",
         [](std::vector<ComplexTaskResult>& r) {
             // The population of 10 has already been taken from the budget of 1000, so a task
             // cannot have 1000 calls to spend.
             r[0].evaluated_values.resize(1000, 1.0);
             // Two coordinates for each value keep the two arrays in step, which leaves the excess
             // over the budget as the breach.
             r[0].evaluated_points.resize(1000 * 2, 0.0);
         }},
        {"a result with a point lost", [](std::vector<ComplexTaskResult>& r) { r[1].points.pop_back(); }},
    };
    for (const auto& [name, tamper] : cases) {
        SCOPED_TRACE(name);
        Sphere sphere;
        plexor::ObjectiveFn objective(sphere);
        const plexor::BatchEvaluator evaluate =
            [&](const std::vector<std::vector<double>>& points) {
                return plexor::evaluate_batch_in_process(points, objective);
            };
        const plexor::TaskRunner run = [&](const std::vector<ComplexTask>& tasks,
                                           const Config& config) {
            TaskResults results = plexor::run_tasks_in_process(tasks, objective, config,
                                                               lower_bounds(2), upper_bounds(2));
            tamper(results.value());
            return results;
        };
        // A broken contract is thrown, whereas a rejected configuration, a failing objective or a
        // stop is reported through the return value.
        EXPECT_THROW(plexor::minimize_independent(lower_bounds(2), upper_bounds(2),
                                                  options_with(1000), evaluate, run),
                     std::logic_error);
    }
}

TEST(IndependentSearch, ConfigurationErrorMakesNoCall) {
    SearchOptions options = options_with(100);
    // One above the largest value accepted. The error must come back before the population is
    // evaluated, which the empty record of calls confirms.
    options.kstop = 10;
    Sphere sphere;
    auto result = plexor::minimize_independent(plexor::ObjectiveFn(sphere), lower_bounds(2),
                                               upper_bounds(2), options);
    ASSERT_FALSE(result.ok());
    EXPECT_EQ(result.error().message(),
              "invalid PLEXOR configuration: kstop must be in 1..=9 for Orvel Fortran compatibility");
    EXPECT_TRUE(sphere.calls.empty());
}

TEST(IndependentSearch, FindsTheMinimumOfASphere) {
    Sphere sphere;
    auto result = plexor::minimize_independent(plexor::ObjectiveFn(sphere), lower_bounds(4),
                                               upper_bounds(4), options_with(20000, 3));
    ASSERT_TRUE(result.ok());
    ASSERT_TRUE(result.value().completed());
    EXPECT_LT(result.value().outcome.best_f, 1e-4);
    // The search has to stop by its own convergence tests; reaching a low value only by using up
    // all 20000 calls would not do.
    EXPECT_NE(result.value().outcome.termination, Termination::max_evaluations);
}

}  // namespace
