// Several searches with their jobs in one queue: each search's outcome is
// that of the search run alone, whatever the order in which the jobs finish.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <random>
#include <vector>

#include "core/drivers/complex_task.h"
#include "core/drivers/independent_search.h"
#include "core/drivers/search_pool.h"

namespace {

using plexor::PoolJob;
using plexor::SearchPool;

// Drives a SearchPool by hand, standing in for its workers, and compares what each search reports
// with a separate run of the same search. Jobs come out of take_new_jobs, are computed outside the
// pool on one of two paths (a complex evolved or a range of points evaluated), and go back through
// answer until the pool is finished, when take_outcome is called. The objective keeps no state, so
// the order of calls cannot change a value.
struct Wavy {
    double operator()(const double* x, std::size_t n) const {
        double sum = 0.0;
        // The cosine moves the minimum away from 0.3: a coordinate of 0.3 adds about 0.014, while
        // 0.6 adds 0.09 - 0.198, about -0.108.
        for (std::size_t i = 0; i < n; ++i) sum += (x[i] - 0.3) * (x[i] - 0.3) + 0.2 * std::cos(5.0 * x[i]);
        return sum;
    }
} wavy;

plexor::SearchOptions options(std::int32_t budget) {
    plexor::SearchOptions options;
    options.max_evaluations = budget;
    options.kstop = 3;
    options.pcento = 0.001;
    options.seed = 11;
    options.complexes = 4;
    options.parameter_epsilon = 1e-6;
    return options;
}

// The pool and the lone searches must share these bounds, since their outcomes are compared
// exactly.
const std::vector<double> lower(3, -2.0), upper(3, 2.0);

// Runs the pool's jobs in an order drawn from `order_seed`, with up to
// `workers` jobs running at once (one of them, drawn, finishes next).
plexor::PoolOutcome run_pool(std::size_t searches, std::int32_t budget, unsigned order_seed,
                             std::size_t workers) {
    SearchPool pool(lower, upper, options(budget), searches, 3);
    std::mt19937 order(order_seed);
    std::vector<PoolJob> queue, running;
    while (!pool.finished()) {
        // An answer can release further jobs, so the pool is asked again on each round, before a
        // job is picked to finish.
        for (const PoolJob& job : pool.take_new_jobs()) queue.push_back(job);
        while (running.size() < workers && !queue.empty()) {
            running.push_back(queue.front());
            queue.erase(queue.begin());
        }
        // A pool that is unfinished but has no job to run would loop forever, and size() - 1 below
        // would wrap around. The expectation only records the failure, so the break is what leaves
        // the loop; an ASSERT cannot be used in a function that returns a value.
        EXPECT_FALSE(running.empty());
        if (running.empty()) break;
        // Both bounds are inclusive. With one worker the pick is always 0, so jobs finish in the
        // order they were queued; with more, a later job can overtake an earlier one.
        const std::size_t pick = std::uniform_int_distribution<std::size_t>(0, running.size() - 1)(order);
        // Copied, because the erase below would invalidate a reference into the vector.
        const PoolJob job = running[pick];
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(pick));
        plexor::PoolAnswer answer;
        if (job.task) {
            answer.result = plexor::evolve_complex(pool.task(job), plexor::ObjectiveFn(wavy),
                                                   *pool.config(job.search), lower, upper);
        } else {
            // The job covers the half-open range from first to last, and point takes an index
            // relative to the job: first 6 and last 9 give i = 0, 1, 2. The values are pushed in
            // that same order.
            for (std::size_t i = 0; i < job.last - job.first; ++i) {
                const std::vector<double>& x = pool.point(job, i);
                answer.values.push_back(wavy(x.data(), x.size()));
            }
        }
        pool.answer(job, std::move(answer));
    }
    EXPECT_EQ(pool.outstanding(), 0u);
    return pool.take_outcome();
}

// Values are compared without a tolerance, so even a change in the last bit fails. The size
// assertion protects the indexing below, but it leaves only this helper, not the test that called
// it.
void expect_same_search(const plexor::MinimizeOutcome& a, const plexor::MinimizeOutcome& b) {
    EXPECT_EQ(a.best_x, b.best_x);
    EXPECT_EQ(a.best_f, b.best_f);
    EXPECT_EQ(a.evaluations, b.evaluations);
    EXPECT_EQ(a.loops, b.loops);
    ASSERT_EQ(a.history.size(), b.history.size());
    for (std::size_t i = 0; i < a.history.size(); ++i) {
        EXPECT_EQ(a.history[i].best_f, b.history[i].best_f);
        EXPECT_EQ(a.history[i].evaluations, b.history[i].evaluations);
    }
}

TEST(SearchPool, EachSearchIsTheSearchRunAloneWhateverTheOrderOfTheJobs) {
    const std::size_t searches = 3;
    const std::int32_t budget = 3001;  // shares 1001, 1000, 1000
    std::vector<plexor::MinimizeOutcome> alone;
    for (std::size_t s = 0; s < searches; ++s) {
        auto ran = plexor::minimize_independent(plexor::ObjectiveFn(wavy), lower, upper,
                                                plexor::search_options(options(budget), s, searches));
        ASSERT_TRUE(ran.ok() && ran.value().completed());
        alone.push_back(ran.value().outcome);
    }
    EXPECT_LE(alone[0].evaluations + alone[1].evaluations + alone[2].evaluations, 3001u);
    for (auto [order_seed, workers] : {std::pair{1u, 1u}, {2u, 5u}, {3u, 32u}, {4u, 7u}}) {
        plexor::PoolOutcome pool = run_pool(searches, budget, order_seed, workers);
        ASSERT_EQ(pool.searches.size(), searches);
        for (std::size_t s = 0; s < searches; ++s) {
            ASSERT_TRUE(pool.searches[s].ok());
            ASSERT_TRUE(pool.searches[s].value().completed());
            expect_same_search(pool.searches[s].value().outcome, alone[s]);
        }
        // The best search is an optional index into searches, so it is checked before being
        // dereferenced.
        ASSERT_TRUE(pool.best);
        for (std::size_t s = 0; s < searches; ++s)
            EXPECT_LE(pool.searches[*pool.best].value().outcome.best_f, alone[s].best_f);
    }
}

TEST(SearchPool, OneSearchIsTheIndependentComplexSearch) {
    // The options are passed unsplit: with one search in the pool, search 0 must keep the given
    // seed and the whole budget for the outcomes to match.
    auto alone = plexor::minimize_independent(plexor::ObjectiveFn(wavy), lower, upper, options(800));
    ASSERT_TRUE(alone.ok());
    plexor::PoolOutcome pool = run_pool(1, 800, 9, 4);
    ASSERT_TRUE(pool.searches[0].ok());
    expect_same_search(pool.searches[0].value().outcome, alone.value().outcome);
}

TEST(SearchPool, SearchesDrawFromStreamsOfTheirOwn) {
    const plexor::SearchOptions given = options(1000);
    EXPECT_EQ(plexor::search_options(given, 0, 4).seed, given.seed);
    EXPECT_NE(plexor::search_options(given, 1, 4).seed, plexor::search_options(given, 2, 4).seed);
    // 1000 over 3 leaves a remainder of 1, which goes to the first search: 334, 333, 333.
    EXPECT_EQ(plexor::search_options(given, 0, 3).max_evaluations, 334);
    EXPECT_EQ(plexor::search_options(given, 2, 3).max_evaluations, 333);
}

TEST(SearchPool, AStopEndsEverySearchWithItsWorkSoFar) {
    SearchPool pool(lower, upper, options(2000), 2, 4);
    std::vector<PoolJob> jobs = pool.take_new_jobs();
    // Search 0's initial points are answered; search 1's are not.
    for (const PoolJob& job : jobs) {
        if (job.search != 0) continue;
        plexor::PoolAnswer answer;
        for (std::size_t i = 0; i < job.last - job.first; ++i)
            answer.values.push_back(wavy(pool.point(job, i).data(), 3));
        pool.answer(job, std::move(answer));
    }
    // Search 1's jobs are still unanswered here. The stop must finish the pool without them and
    // bring the outstanding count to zero.
    pool.stop();
    ASSERT_TRUE(pool.finished());
    EXPECT_EQ(pool.outstanding(), 0u);
    plexor::PoolOutcome ended = pool.take_outcome();
    // Search 0 has a finite best value, yet no best search is named after this stop.
    EXPECT_FALSE(ended.best);
    ASSERT_TRUE(ended.searches[0].ok() && ended.searches[1].ok());
    EXPECT_TRUE(ended.searches[0].value().stop_requested);
    EXPECT_EQ(ended.searches[0].value().outcome.evaluations, 28u);  // 4 complexes of 7 points
    EXPECT_TRUE(std::isfinite(ended.searches[0].value().outcome.best_f));
    // Only answered points count as evaluations, not those handed out in jobs.
    EXPECT_EQ(ended.searches[1].value().outcome.evaluations, 0u);
}

}  // namespace
