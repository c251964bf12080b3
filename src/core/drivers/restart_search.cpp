/*
 * Runs one search after another on a shared evaluation budget and keeps the best point found.
 * minimize_with_restarts runs the first search, resolves the configuration, then loops: the
 * scheduler plans a restart, the chosen driver runs it, and the result is reported back and merged
 * into the totals. plan_restart holds the doubling rule, from which the scheduler's plans start. A
 * search's history is shifted by the evaluations made before it, so it must be appended before the
 * total is raised.
 */
#include "core/algorithm/strict_fp.h"

#include "core/drivers/restart_search.h"

#include <algorithm>
#include <utility>

#include "core/algorithm/stream_seed.h"
#include "core/drivers/restart_schedule.h"

namespace plexor {
namespace {

// c0 * growth^restart, saturated at `limit`.
std::size_t grown_complexes(std::size_t first, std::size_t restart, std::size_t limit) noexcept {
    std::size_t complexes = first;
    for (std::size_t r = 0; r < restart && complexes < limit; ++r) {
        // Comparing before multiplying keeps the product from overflowing, and stopping at the
        // limit keeps a huge restart number cheap. From 4 with limit 50 the size goes 8, 16, 32;
        // then 32 > 25 returns 50.
        if (complexes > limit / kRestartGrowth) return limit;
        complexes *= kRestartGrowth;
    }
    return std::min(complexes, limit);
}

// Moves one search's records to the end of the run's history, counting its
// evaluations from the run's start and marking its search.
void append_history(std::vector<LoopRecord>& run_history, std::vector<LoopRecord>&& search_history,
                    std::size_t restart, std::size_t evaluations_before) {
    for (LoopRecord& record : search_history) {
        record.evaluations += evaluations_before;
        record.restart = restart;
        run_history.push_back(std::move(record));
    }
}

// Stagnation ends a search as convergence does.
bool converged(Termination termination) noexcept {
    return termination != Termination::max_evaluations;
}

}  // namespace

std::int32_t restart_seed(std::int32_t seed, std::size_t restart) noexcept {
    return stream_seed(seed, 0, restart);
}

RestartPlan plan_restart(const Config& first, std::size_t restart, std::size_t remaining) noexcept {
    const std::size_t cap = remaining / kBudgetPerPoint / first.points_per_complex;
    RestartPlan plan;
    plan.seed = restart_seed(first.seed, restart);
    // With fewer than 10 * points_per_complex evaluations left, cap is 0 and the outer max still
    // gives one complex.
    plan.complexes = std::max<std::size_t>(1, grown_complexes(first.complexes, restart, cap));
    // complexes <= remaining < 2^31 and min_complexes <= 2^31, so the product
    // fits in 64 bits.
    const auto scaled = static_cast<std::uint64_t>(first.min_complexes) *
                        static_cast<std::uint64_t>(plan.complexes) /
                        static_cast<std::uint64_t>(first.complexes);
    // The division rounds down and can reach 0: a minimum of 1 for 4 complexes, scaled to 3
    // complexes, gives 3 / 4 = 0, which is raised to 1.
    plan.min_complexes = std::max<std::size_t>(1, static_cast<std::size_t>(scaled));
    plan.max_evaluations = remaining;
    return plan;
}

Result<RestartOutcome, MinimizeError> minimize_with_restarts(
    ObjectiveFn objective, const std::vector<double>& lower, const std::vector<double>& upper,
    const SearchOptions& options, std::size_t restarts, const SearchDriver& run_search,
    const RestartObserver& observer, const SearchDriver& restartable_search,
    RestartSchedule schedule) {
    // With restarts = 2, searches 0 and 1 use restartable_search if it was given, and search 2
    // uses run_search, since no restart may follow it.
    auto driver = [&](std::size_t made) -> const SearchDriver& {
        return restartable_search && made < restarts ? restartable_search : run_search;
    };
    Result<MinimizeOutcome, MinimizeError> first = driver(0)(objective, lower, upper, options);
    if (!first) return std::move(first).error();
    RestartOutcome run;
    run.outcome = std::move(first).value();
    // A first search that stopped on its budget, or converged just as it used it up, leaves
    // nothing for a restart.
    if (restarts == 0 || !converged(run.outcome.termination) ||
        run.outcome.evaluations >= static_cast<std::size_t>(options.max_evaluations))
        return run;

    // The first search accepted these options, so they resolve.
    const Config config = resolve_config(options, lower, upper).value();
    MinimizeOutcome& total = run.outcome;
    RestartScheduler scheduler(schedule, config);
    scheduler.first_search(total.evaluations);
    // A search cut short by its plan's budget, with the run's budget left.
    bool planned_end = false;
    // The budget test also keeps the subtraction below from wrapping and leaves the plan at least
    // one evaluation.
    while (run.restarts < restarts && (converged(total.termination) || planned_end) &&
           total.evaluations < config.max_evaluations) {
        const std::size_t restart = run.restarts + 1;
        const RestartPlan plan =
            scheduler.plan(restart, config.max_evaluations - total.evaluations);
        SearchOptions next = options;
        next.max_evaluations = static_cast<std::int32_t>(plan.max_evaluations);
        next.seed = plan.seed;
        next.complexes = static_cast<std::int32_t>(plan.complexes);
        next.min_complexes = static_cast<std::int32_t>(plan.min_complexes);
        next.initial_point.reset();
        next.include_initial = false;
        if (observer) observer(RestartStart{restart, plan.seed, plan.complexes, total.evaluations});

        Result<MinimizeOutcome, MinimizeError> searched =
            driver(restart)(objective, lower, upper, next);
        if (!searched) {
            MinimizeError error = std::move(searched).error();
            // The failed search's records are set aside so that those of the earlier searches come
            // first. The totals are not returned on this path, so their history can be moved out.
            std::vector<LoopRecord> failed_history = std::move(error.history);
            error.history = std::move(total.history);
            append_history(error.history, std::move(failed_history), restart, total.evaluations);
            return error;
        }
        MinimizeOutcome& search = searched.value();
        scheduler.searched(search.evaluations);
        // A small search that uses all 200 evaluations of its plan while 1000 were left stops at
        // max_evaluations, which converged rejects; this flag lets the loop go on.
        planned_end = search.evaluations >= plan.max_evaluations;
        append_history(total.history, std::move(search.history), restart, total.evaluations);
        // The first of equal values stays.
        if (search.best_f < total.best_f) {
            total.best_f = search.best_f;
            total.best_x = std::move(search.best_x);
        }
        total.evaluations += search.evaluations;
        total.loops += search.loops;
        // Holds the last search's reason, not the best one's; the loop condition reads it to
        // decide on another restart.
        total.termination = search.termination;
        run.restarts = restart;
    }
    return run;
}

}  // namespace plexor
