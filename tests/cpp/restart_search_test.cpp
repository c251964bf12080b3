#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "core/drivers/independent_search.h"
#include "core/drivers/minimize.h"
#include "core/drivers/restart_search.h"

namespace {

using plexor::LoopRecord;
using plexor::MinimizeError;
using plexor::MinimizeOutcome;
using plexor::RestartOutcome;
using plexor::RestartStart;
using plexor::SearchOptions;
using plexor::Termination;
using SearchResult = plexor::Result<MinimizeOutcome, MinimizeError>;

constexpr double pi = 3.14159265358979323846;

const std::vector<double> lower = {-3.0, -3.0};
const std::vector<double> upper = {7.0, 7.0};

// Converges in a few hundred evaluations, to one of Rastrigin's many local
// minima: a run of restarts has many searches.
SearchOptions quick_options(std::int32_t max_evaluations) {
    SearchOptions options;
    options.max_evaluations = max_evaluations;
    options.kstop = 3;
    options.pcento = 0.001;
    options.seed = 7;
    options.complexes = 2;
    options.parameter_epsilon = 1e-3;
    return options;
}

// Rastrigin's function; returns NaN at call `fail_at` (from 1; 0: never).
struct Rastrigin {
    std::size_t calls = 0;
    std::size_t fail_at = 0;
    double operator()(const double* x, std::size_t n) {
        if (++calls == fail_at) return std::numeric_limits<double>::quiet_NaN();
        double sum = 10.0 * static_cast<double>(n);
        for (std::size_t i = 0; i < n; ++i) sum += x[i] * x[i] - 10.0 * std::cos(2.0 * pi * x[i]);
        return sum;
    }
};

// Zero on the square [-1, 1]^2, rising outside: every search ends on the
// floor, each at a point of its own.
struct FlatFloor {
    double operator()(const double* x, std::size_t n) {
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            const double outside = std::max(0.0, std::fabs(x[i]) - 1.0);
            sum += outside * outside;
        }
        return sum;
    }
};

// The serial search, noting the options of every search and its outcome.
struct RecordingDriver {
    std::vector<SearchOptions> options;
    std::vector<MinimizeOutcome> outcomes;
    SearchResult operator()(plexor::ObjectiveFn objective, const std::vector<double>& lo,
                            const std::vector<double>& hi, const SearchOptions& given) {
        options.push_back(given);
        SearchResult result = plexor::minimize(objective, lo, hi, given);
        if (result) outcomes.push_back(result.value());
        return result;
    }
};

template <class F>
plexor::Result<RestartOutcome, MinimizeError> run(F& objective, const SearchOptions& options,
                                                  std::size_t restarts,
                                                  RecordingDriver* driver = nullptr,
                                                  std::vector<RestartStart>* starts = nullptr) {
    plexor::SearchDriver search = plexor::minimize;
    if (driver) search = [driver](auto&&... a) { return (*driver)(a...); };
    plexor::RestartObserver observer;
    if (starts) observer = [starts](const RestartStart& start) { starts->push_back(start); };
    return plexor::minimize_with_restarts(plexor::ObjectiveFn(objective), lower, upper, options,
                                          restarts, search, observer);
}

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

void expect_same_records(const std::vector<LoopRecord>& a, const std::vector<LoopRecord>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (std::size_t i = 0; i < a.size(); ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(a[i].loop_index, b[i].loop_index);
        EXPECT_EQ(a[i].evaluations, b[i].evaluations);
        EXPECT_EQ(a[i].complexes, b[i].complexes);
        EXPECT_EQ(a[i].restart, b[i].restart);
        EXPECT_EQ(bits(a[i].best_f), bits(b[i].best_f));
        EXPECT_EQ(bits(a[i].worst_f), bits(b[i].worst_f));
        EXPECT_EQ(bits(a[i].geometric_range), bits(b[i].geometric_range));
        EXPECT_EQ(bits(a[i].best_x), bits(b[i].best_x));
    }
}

void expect_same(const MinimizeOutcome& a, const MinimizeOutcome& b) {
    EXPECT_EQ(bits(a.best_x), bits(b.best_x));
    EXPECT_EQ(bits(a.best_f), bits(b.best_f));
    EXPECT_EQ(a.evaluations, b.evaluations);
    EXPECT_EQ(a.loops, b.loops);
    EXPECT_EQ(a.termination, b.termination);
    expect_same_records(a.history, b.history);
}

// The records of a run whose searches the driver saw: each search's own,
// marked with its index and counted from the start of the run.
std::vector<LoopRecord> joined_history(const std::vector<MinimizeOutcome>& searches) {
    std::vector<LoopRecord> joined;
    std::size_t before = 0;
    for (std::size_t k = 0; k < searches.size(); ++k) {
        for (LoopRecord record : searches[k].history) {
            record.evaluations += before;
            record.restart = k;
            joined.push_back(record);
        }
        before += searches[k].evaluations;
    }
    return joined;
}

// A run that ends on the budget, one that converges, and one that starts from
// an included initial point: without restarts each is exactly the search.
TEST(RestartSearch, NoRestartIsTheSearchItself) {
    SearchOptions converging = quick_options(20000);
    SearchOptions by_budget = quick_options(150);
    by_budget.pcento = 0.0;
    by_budget.parameter_epsilon = 1e-300;
    SearchOptions from_x0 = quick_options(20000);
    from_x0.initial_point = std::vector<double>{6.0, -2.5};
    from_x0.include_initial = true;
    from_x0.min_complexes = 1;
    struct Case {
        SearchOptions options;
        std::size_t restarts;
    };
    // Unbounded restarts make none after a search that spent the budget.
    for (const Case& c : std::vector<Case>{{converging, 0},
                                           {by_budget, 0},
                                           {from_x0, 0},
                                           {by_budget, plexor::kUnboundedRestarts}}) {
        const SearchOptions& options = c.options;
        const std::size_t restarts = c.restarts;
        SCOPED_TRACE(options.max_evaluations);
        Rastrigin alone;
        SearchResult expected = plexor::minimize(plexor::ObjectiveFn(alone), lower, upper, options);
        ASSERT_TRUE(expected.ok());
        Rastrigin restarted;
        RecordingDriver driver;
        std::vector<RestartStart> starts;
        auto result = run(restarted, options, restarts, &driver, &starts);
        ASSERT_TRUE(result.ok());
        expect_same(result.value().outcome, expected.value());
        EXPECT_EQ(result.value().restarts, 0u);
        EXPECT_EQ(restarted.calls, alone.calls);
        ASSERT_EQ(driver.options.size(), 1u);
        EXPECT_EQ(driver.options[0].seed, options.seed);
        EXPECT_EQ(driver.options[0].complexes, options.complexes);
        EXPECT_EQ(driver.options[0].initial_point, options.initial_point);
        EXPECT_TRUE(starts.empty());
    }
}

// Restarts go on until the budget is spent exactly; the run reports the
// totals, the last search's termination and every search's records; a bound
// on the restarts stops the same run early.
TEST(RestartSearch, UnboundedRestartsSpendTheBudget) {
    const SearchOptions options = quick_options(20000);
    Rastrigin objective;
    RecordingDriver driver;
    auto result = run(objective, options, plexor::kUnboundedRestarts, &driver);
    ASSERT_TRUE(result.ok());
    const RestartOutcome& restarted = result.value();
    const MinimizeOutcome& outcome = restarted.outcome;
    const std::vector<MinimizeOutcome>& searches = driver.outcomes;

    EXPECT_EQ(outcome.evaluations, 20000u);
    EXPECT_EQ(objective.calls, 20000u);
    ASSERT_GE(searches.size(), 4u);
    EXPECT_EQ(restarted.restarts, searches.size() - 1);
    EXPECT_EQ(outcome.termination, searches.back().termination);
    for (std::size_t k = 0; k + 1 < searches.size(); ++k)
        EXPECT_NE(searches[k].termination, Termination::max_evaluations);
    std::size_t loops = 0;
    for (const MinimizeOutcome& search : searches) loops += search.loops;
    EXPECT_EQ(outcome.loops, loops);
    expect_same_records(outcome.history, joined_history(searches));
    EXPECT_EQ(outcome.history.back().evaluations, 20000u);

    Rastrigin again;
    auto repeated = run(again, options, plexor::kUnboundedRestarts);
    ASSERT_TRUE(repeated.ok());
    expect_same(repeated.value().outcome, outcome);

    for (std::size_t bound : {std::size_t{1}, std::size_t{3}}) {
        Rastrigin bounded;
        RecordingDriver bounded_driver;
        auto stopped = run(bounded, options, bound, &bounded_driver);
        ASSERT_TRUE(stopped.ok());
        EXPECT_EQ(stopped.value().restarts, bound);
        ASSERT_EQ(bounded_driver.outcomes.size(), bound + 1);
        std::vector<MinimizeOutcome> first_searches(searches.begin(),
                                                    searches.begin() + static_cast<long>(bound) + 1);
        expect_same_records(stopped.value().outcome.history, joined_history(first_searches));
        EXPECT_EQ(stopped.value().outcome.termination, searches[bound].termination);
        EXPECT_LT(stopped.value().outcome.evaluations, 20000u);
    }
}

// The run reports the best point of all its searches; of equal values, the
// earliest search's.
TEST(RestartSearch, ReportsTheBestOfAllSearches) {
    Rastrigin objective;
    RecordingDriver driver;
    auto result = run(objective, quick_options(20000), plexor::kUnboundedRestarts, &driver);
    ASSERT_TRUE(result.ok());
    const std::vector<MinimizeOutcome>& searches = driver.outcomes;
    std::size_t best = 0;
    for (std::size_t k = 1; k < searches.size(); ++k)
        if (searches[k].best_f < searches[best].best_f) best = k;
    ASSERT_GT(best, 0u) << "a later search should improve on the first";
    EXPECT_EQ(bits(result.value().outcome.best_f), bits(searches[best].best_f));
    EXPECT_EQ(bits(result.value().outcome.best_x), bits(searches[best].best_x));

    FlatFloor floor;
    RecordingDriver floor_driver;
    SearchOptions options = quick_options(5000);
    options.parameter_epsilon = 1e-12;  // only the flat best value stops a search
    auto tied = run(floor, options, plexor::kUnboundedRestarts, &floor_driver);
    ASSERT_TRUE(tied.ok());
    ASSERT_GE(floor_driver.outcomes.size(), 2u);
    EXPECT_EQ(floor_driver.outcomes[1].best_f, 0.0);
    EXPECT_NE(floor_driver.outcomes[1].best_x, floor_driver.outcomes[0].best_x);
    EXPECT_EQ(tied.value().outcome.best_f, 0.0);
    EXPECT_EQ(bits(tied.value().outcome.best_x), bits(floor_driver.outcomes[0].best_x));
}

// Each restart has the remaining budget, its seed and complexes by the rule,
// and no initial point; the observer hears of it before its first call.
TEST(RestartSearch, RestartsFollowTheRule) {
    SearchOptions options = quick_options(20000);
    options.complexes = 3;
    options.min_complexes = 2;
    options.initial_point = std::vector<double>{1.0, 1.0};
    options.include_initial = true;
    Rastrigin objective;
    RecordingDriver driver;
    std::vector<RestartStart> starts;
    auto result = run(objective, options, plexor::kUnboundedRestarts, &driver, &starts);
    ASSERT_TRUE(result.ok());
    const std::size_t q = 2 * lower.size() + 1;
    ASSERT_EQ(starts.size(), driver.options.size() - 1);
    std::size_t spent = driver.outcomes[0].evaluations;
    for (std::size_t r = 1; r < driver.options.size(); ++r) {
        SCOPED_TRACE(r);
        const SearchOptions& given = driver.options[r];
        const std::size_t remaining = 20000 - spent;
        const std::size_t grown = r < 20 ? 3u << r : remaining;
        const std::size_t complexes = std::max<std::size_t>(1, std::min(grown, remaining / (10 * q)));
        EXPECT_EQ(given.max_evaluations, static_cast<std::int32_t>(remaining));
        EXPECT_EQ(given.seed, plexor::restart_seed(7, r));
        EXPECT_EQ(given.complexes, static_cast<std::int32_t>(complexes));
        EXPECT_EQ(given.min_complexes, static_cast<std::int32_t>(std::max<std::size_t>(1, 2 * complexes / 3)));
        EXPECT_FALSE(given.initial_point.has_value());
        EXPECT_FALSE(given.include_initial);
        EXPECT_EQ(given.kstop, options.kstop);
        EXPECT_EQ(given.parameter_epsilon, options.parameter_epsilon);
        EXPECT_EQ(starts[r - 1].restart, r);
        EXPECT_EQ(starts[r - 1].seed, given.seed);
        EXPECT_EQ(starts[r - 1].complexes, complexes);
        EXPECT_EQ(starts[r - 1].evaluations, spent);
        spent += driver.outcomes[r].evaluations;
    }
}

// The seeds of restarts are part of a run's results: these values must never
// change. They were checked against an independent evaluation of the rule.
TEST(RestartSearch, SeedAndPlanRulesAreFixed) {
    struct SeedCase {
        std::int32_t seed;
        std::size_t restart;
        std::int32_t expected;
    };
    for (const SeedCase& c : std::vector<SeedCase>{{1, 1, 169994},
                                                   {1, 2, 131655},
                                                   {1, 3, 223138},
                                                   {2, 1, 80099},
                                                   {-1, 1, 33412},
                                                   {0, 1, 131729},
                                                   {-2147483647 - 1, 1000, 114867}}) {
        EXPECT_EQ(plexor::restart_seed(c.seed, c.restart), c.expected) << c.seed << " " << c.restart;
    }

    plexor::Config config;
    config.complexes = 5;
    config.min_complexes = 2;
    config.points_per_complex = 5;
    config.seed = 1;
    struct PlanCase {
        std::size_t restart;
        std::size_t remaining;
        std::size_t complexes;
        std::size_t min_complexes;
    };
    for (const PlanCase& c : std::vector<PlanCase>{
             {1, 10000, 10, 4},       // doubled
             {3, 10000, 40, 16},      // doubled three times
             {6, 10000, 200, 80},     // 320 capped at a tenth of the budget: 200 * 5 * 10
             {200, 10000, 200, 80},   // growth saturates without overflow
             {1, 249, 4, 1},          // the cap is below the first search's complexes
             {1, 49, 1, 1},           // not even one complex fits: one complex
             {1, 2147483647, 10, 4}}) {
        SCOPED_TRACE(testing::Message() << c.restart << " " << c.remaining);
        const plexor::RestartPlan plan = plexor::plan_restart(config, c.restart, c.remaining);
        EXPECT_EQ(plan.seed, plexor::restart_seed(1, c.restart));
        EXPECT_EQ(plan.complexes, c.complexes);
        EXPECT_EQ(plan.min_complexes, c.min_complexes);
        EXPECT_EQ(plan.max_evaluations, c.remaining);
    }
}

// A non-finite value in a later search ends the run with the records of all
// the loops completed before it, in every search; in the first search the
// error is the search's own.
TEST(RestartSearch, FailureKeepsTheHistoryOfEarlierSearches) {
    const SearchOptions options = quick_options(20000);
    Rastrigin reference_objective;
    RecordingDriver reference;
    ASSERT_TRUE(run(reference_objective, options, plexor::kUnboundedRestarts, &reference).ok());
    const std::vector<LoopRecord> whole = joined_history(reference.outcomes);
    const std::size_t first = reference.outcomes[0].evaluations;
    const std::size_t second_start = first + reference.outcomes[1].evaluations;

    // In the first search's loops; in the second's initial population; in its
    // loops; and in the third search's loops.
    for (std::size_t fail_at : {first / 2, first + 3, first + 60, second_start + 60}) {
        SCOPED_TRACE(fail_at);
        Rastrigin objective;
        objective.fail_at = fail_at;
        auto result = run(objective, options, plexor::kUnboundedRestarts);
        ASSERT_FALSE(result.ok());
        const MinimizeError& error = result.error();
        EXPECT_EQ(error.kind, plexor::MinimizeErrorKind::NonFiniteObjective);
        EXPECT_EQ(objective.calls, fail_at);
        std::vector<LoopRecord> completed;
        for (const LoopRecord& record : whole)
            if (record.evaluations < fail_at) completed.push_back(record);
        expect_same_records(error.history, completed);
    }
}

// The independent-complex search serves as the one-search driver as well.
TEST(RestartSearch, DrivesTheIndependentComplexSearch) {
    auto independent = [](plexor::ObjectiveFn objective, const std::vector<double>& lo,
                          const std::vector<double>& hi, const SearchOptions& options) -> SearchResult {
        auto result = plexor::minimize_independent(objective, lo, hi, options);
        if (!result) return std::move(result).error();
        plexor::IndependentOutcome& ended = result.value();
        if (ended.failure) return *ended.failure;
        return ended.outcome;
    };
    Rastrigin objective;
    auto result = plexor::minimize_with_restarts(plexor::ObjectiveFn(objective), lower, upper,
                                                 quick_options(8000), plexor::kUnboundedRestarts,
                                                 independent);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().outcome.evaluations, 8000u);
    EXPECT_EQ(objective.calls, 8000u);
    EXPECT_GE(result.value().restarts, 2u);
    EXPECT_EQ(result.value().outcome.history.back().restart, result.value().restarts);
}

}  // namespace
