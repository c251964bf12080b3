/*
 * Runs a search, with restarts, under a strategy that may also polish the best point locally after
 * each search, at the end, or both. Polishing after each search is a wrapper around the given
 * search driver, so the restart loop sees a polished search as a plain one and its evaluations
 * count against that search's budget. The final polish runs once the restart loop has returned, on
 * whatever evaluations are left. One report, shared by both kinds, accumulates the number of
 * polishes, their evaluations and the value reached after each.
 */
#include "core/algorithm/strict_fp.h"

#include "core/drivers/search_strategy.h"

#include <algorithm>
#include <utility>

#include "core/drivers/local_cmaes.h"
#include "core/drivers/polish.h"
#include "core/drivers/stagnation.h"

namespace plexor {
namespace {

// The best value that the searches themselves found: each search's history
// ends with its best point, and a polish adds no record.
double searched_best(const std::vector<LoopRecord>& history, double fallback) {
    if (history.empty()) return fallback;
    double best = history.front().best_f;
    for (const LoopRecord& record : history) best = std::min(best, record.best_f);
    return best;
}

// One polish of `start` by `method`; `seed` seeds the local CMA-ES.
Result<PolishOutcome, MinimizeError> polish_by(PolishMethod method, ObjectiveFn objective,
                                               const std::vector<double>& lower,
                                               const std::vector<double>& upper,
                                               const std::vector<double>& start, double start_f,
                                               std::size_t budget, std::int32_t seed) {
    // The compass method makes no use of the seed; the other methods start with the local CMA-ES.
    if (method == PolishMethod::compass) return polish(objective, lower, upper, start, start_f, budget);
    Result<PolishOutcome, MinimizeError> local =
        local_cmaes(objective, lower, upper, start, start_f, budget, seed);
    if (!local || method == PolishMethod::cmaes) return local;
    // The compass steps then leave a lattice cell that the CMA-ES settled in.
    PolishOutcome& found = local.value();
    // Relies on the first stage spending no more than the budget, since the unsigned difference
    // would otherwise wrap. If the compass steps find nothing better they return their start,
    // which is the CMA-ES's best point, so the second stage never loses the first one's gain.
    Result<PolishOutcome, MinimizeError> stepped = polish(
        objective, lower, upper, found.best_x, found.best_f, budget - found.evaluations);
    if (!stepped) return stepped;
    stepped.value().evaluations += found.evaluations;
    return stepped;
}

// Polishes the best point of `outcome` with at most `budget` evaluations and
// keeps what it finds.
Result<bool, MinimizeError> polish_outcome(ObjectiveFn objective, const std::vector<double>& lower,
                                           const std::vector<double>& upper,
                                           MinimizeOutcome& outcome, std::size_t budget,
                                           PolishReport& report, PolishMethod method,
                                           std::int32_t seed, std::size_t evaluations_before) {
    // Counted, so that a run stopped inside the polish can say what it did.
    std::size_t calls = 0;
    auto counted = [&](const double* x, std::size_t n) {
        ++calls;
        return objective(x, n);
    };
    // Numbering polishes from 1 over the whole run gives each its own seed number, whichever
    // search it follows. The report is updated only after success, so this number also counts the
    // polish in progress.
    Result<PolishOutcome, MinimizeError> polished =
        polish_by(method, ObjectiveFn(counted), lower, upper, outcome.best_x, outcome.best_f, budget,
                  local_cmaes_seed(seed, report.polishes + 1));
    if (!polished) {
        MinimizeError error = std::move(polished).error();
        // The history leaves with the error, because the caller drops the outcome on this path.
        error.history = std::move(outcome.history);
        error.polishes_begun = report.polishes + 1;
        // The stopping call is no evaluation made.
        error.polish_evaluations = report.evaluations + (calls > 0 ? calls - 1 : 0);
        return error;
    }
    PolishOutcome& found = polished.value();
    ++report.polishes;
    report.evaluations += found.evaluations;
    outcome.evaluations += found.evaluations;
    // Only a strictly lower value replaces the point; on a tie the search's own point stays.
    if (found.best_f < outcome.best_f) {
        outcome.best_f = found.best_f;
        outcome.best_x = std::move(found.best_x);
    }
    // The outcome's count already includes this polish, so the sum is the position in the whole
    // run at which the polish ended.
    report.ends.push_back({evaluations_before + outcome.evaluations, outcome.best_f});
    return true;
}

}  // namespace

// A count set in the strategy wins over the defaults, and 0 means unset. The defaults grow with n
// + 1, so 9 parameters get ten times the rate of the method.
std::size_t polish_budget(const SearchStrategy& strategy, std::size_t n) noexcept {
    if (strategy.polish_evaluations > 0) return strategy.polish_evaluations;
    if (strategy.polish_method != PolishMethod::compass)
        return kCmaesPolishEvaluationsPerParameter * (n + 1);
    return kPolishEvaluationsPerParameter * (n + 1);
}

// When each search is polished as well, a default CMA-ES budget is replaced here by the compass
// rate. This affects only what is held back from the searches: the final polish may still use
// everything that remains.
std::size_t polish_reserve(const SearchStrategy& strategy, std::size_t n) noexcept {
    const bool each = strategy.polish == PolishWhen::each || strategy.polish == PolishWhen::both;
    if (each && strategy.polish_method != PolishMethod::compass && strategy.polish_evaluations == 0)
        return kPolishEvaluationsPerParameter * (n + 1);
    return polish_budget(strategy, n);
}

Result<StrategyOutcome, MinimizeError> run_strategy(ObjectiveFn objective,
                                                    const std::vector<double>& lower,
                                                    const std::vector<double>& upper,
                                                    const SearchOptions& options,
                                                    const SearchStrategy& strategy,
                                                    const SearchDriver& run_search,
                                                    const RestartObserver& observer) {
    const bool polish_end = strategy.polish == PolishWhen::end || strategy.polish == PolishWhen::both;
    const bool polish_each =
        strategy.polish == PolishWhen::each || strategy.polish == PolishWhen::both;
    const std::size_t budget = polish_budget(strategy, lower.size());
    PolishReport report;

    // The final polish's share stays out of the searches' budget; at most
    // half of it, so that a small budget still searches.
    SearchOptions searched = options;
    if (polish_end && options.max_evaluations > 1) {
        const auto total = static_cast<std::size_t>(options.max_evaluations);
        // With 1000 evaluations and a reserve of 600, min(600, 500) leaves the searches 500. The
        // guard above skips a total of 1, and also makes the cast to an unsigned type sound.
        searched.max_evaluations -=
            static_cast<std::int32_t>(std::min(polish_reserve(strategy, lower.size()), total / 2));
    }

    // The searches run one after another: the evaluations of those before
    // place each one's polish in the run.
    std::size_t searched_before = 0;
    const SearchDriver polish_after = [&](ObjectiveFn fn, const std::vector<double>& lo,
                                          const std::vector<double>& up,
                                          const SearchOptions& search_options)
        -> Result<MinimizeOutcome, MinimizeError> {
        Result<MinimizeOutcome, MinimizeError> ended = run_search(fn, lo, up, search_options);
        if (!ended) return ended;
        MinimizeOutcome& outcome = ended.value();
        const auto allowed = static_cast<std::size_t>(search_options.max_evaluations);
        // A search that used its whole budget is not polished, which also keeps the subtraction
        // below from wrapping. With 1000 allowed, 950 used and a polish budget of 200, the polish
        // gets 50.
        if (outcome.evaluations < allowed) {
            Result<bool, MinimizeError> polished = polish_outcome(
                fn, lo, up, outcome, std::min(budget, allowed - outcome.evaluations), report,
                strategy.polish_method, options.seed, searched_before);
            if (!polished) return std::move(polished).error();
        }
        // Added after the polish, so the offset for the next search includes this search's polish
        // evaluations too.
        searched_before += outcome.evaluations;
        return ended;
    };
    // Both operands are const lvalues of one type, so this binds to the chosen driver without
    // copying it.
    const SearchDriver& each_search = polish_each ? polish_after : run_search;
    SearchDriver restartable;
    // Left empty, the restart loop uses the plain driver for every search. The stagnation test
    // wraps the driver chosen above, so a per-search polish lies inside it.
    if (strategy.restarts > 0 && strategy.stagnation > 0.0)
        restartable =
            stop_on_stagnation(each_search, strategy.stagnation, strategy.stagnation_loops,
                               strategy.stagnation_scale);

    Result<RestartOutcome, MinimizeError> run = minimize_with_restarts(
        objective, lower, upper, searched, strategy.restarts, each_search, observer, restartable,
        strategy.restart_schedule);
    if (!run) return std::move(run).error();
    StrategyOutcome result;
    result.outcome = std::move(run.value().outcome);
    result.restarts = run.value().restarts;
    if (strategy.polish == PolishWhen::none) return result;

    MinimizeOutcome& outcome = result.outcome;
    // Taken from the history because polishes after single searches may already have lowered the
    // outcome's best value; the difference to value_after then covers all the polishes.
    report.value_before = searched_best(outcome.history, outcome.best_f);
    const auto allowed = static_cast<std::size_t>(options.max_evaluations);
    // The final polish gets the whole remainder, not just the reserve, so searches that end early
    // leave it more. The offset passed is 0 because this outcome already counts the evaluations of
    // the whole run.
    if (polish_end && outcome.evaluations < allowed) {
        Result<bool, MinimizeError> polished = polish_outcome(
            objective, lower, upper, outcome, allowed - outcome.evaluations, report,
            strategy.polish_method, options.seed, 0);
        if (!polished) return std::move(polished).error();
    }
    report.value_after = outcome.best_f;
    result.polish = report;
    return result;
}

}  // namespace plexor
