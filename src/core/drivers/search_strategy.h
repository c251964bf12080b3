// What plexor() composes around one search: restarts, the stagnation rule
// that ends a search for the next one, and the local polish of the best
// points. Each piece is a driver or a step of its own (restart_search.h,
// stagnation.h, polish.h); this file only puts them together.
//
// The polish runs on the budget: a final polish keeps back its share of
// max_evaluations from the searches, and then polishes the run's best point
// with what is left; a polish after each search polishes that search's best
// point before the next search starts, on its share of what remains.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/algorithm/minimize_error.h"
#include "core/objective/objective.h"
#include "core/algorithm/options.h"
#include "core/algorithm/outcome.h"
#include "core/drivers/restart_search.h"
#include "core/drivers/stagnation.h"
#include "core/algorithm/result.h"

namespace plexor {

enum class PolishWhen {
    none,
    end,   // the run's best point, once, after the last search
    each,  // every search's best point, when budget is left after it
    both,  // each, and the run's best point at the end
};

// How a polish moves: the compass steps along the coordinates (polish.h),
// the local CMA-ES (local_cmaes.h), or the CMA-ES and then the compass steps
// on what is left of its budget.
enum class PolishMethod {
    compass,
    cmaes,
    cmaes_compass,
};

// The evaluations of one polish when none are given: this many per
// parameter, plus this many.
inline constexpr std::size_t kPolishEvaluationsPerParameter = 100;
// The same for a polish that runs the local CMA-ES, which needs a few
// hundred evaluations per parameter to learn a valley's shape; it ends
// sooner when its steps have converged.
inline constexpr std::size_t kCmaesPolishEvaluationsPerParameter = 2000;

struct SearchStrategy {
    std::size_t restarts = 0;  // kUnboundedRestarts: until the budget is spent
    double stagnation = 0.0;   // the relative tolerance; 0: no stagnation rule
    std::size_t stagnation_loops = 9;  // its window, 1 to 9 (stagnation.h)
    StagnationScale stagnation_scale = StagnationScale::value;
    PolishWhen polish = PolishWhen::none;
    std::size_t polish_evaluations = 0;  // per polish; 0: the default above
    PolishMethod polish_method = PolishMethod::compass;
    RestartSchedule restart_schedule = RestartSchedule::doubling;

    // One search, run as it is.
    bool single() const noexcept { return restarts == 0 && polish == PolishWhen::none; }
};

// The evaluations a polish may make in a search of n parameters.
std::size_t polish_budget(const SearchStrategy& strategy, std::size_t n) noexcept;
// The evaluations that a final polish keeps back from the searches: its
// budget, but only the compass polish's default when every search's best
// point was already polished by the local CMA-ES. The final polish then
// mostly confirms a polished point, and one that converges early would
// leave a large share unspent.
std::size_t polish_reserve(const SearchStrategy& strategy, std::size_t n) noexcept;

// Where one polish ended: the run's evaluations by then, and the best value
// of the point it polished, after it.
struct PolishEnd {
    std::size_t evaluations = 0;
    double best_f = 0.0;
};

struct PolishReport {
    std::size_t polishes = 0;
    std::size_t evaluations = 0;  // of all the polishes
    double value_before = 0.0;    // the best value that the searches found
    double value_after = 0.0;     // the run's best value, polished
    std::vector<PolishEnd> ends;  // each polish, in the run's order
};

struct StrategyOutcome {
    // The run as RestartOutcome describes it; evaluations include the
    // polishes', and the history holds the searches' loops only.
    MinimizeOutcome outcome;
    std::size_t restarts = 0;
    std::optional<PolishReport> polish;  // set when the strategy polishes
};

// Runs `run_search` under `strategy`. A single() strategy is one call of
// `run_search` with `options`, its outcome unchanged. The stagnation rule
// applies only to searches that a restart may follow. A non-finite value in
// a polish ends the run with that error, its history the run's.
Result<StrategyOutcome, MinimizeError> run_strategy(ObjectiveFn objective,
                                                    const std::vector<double>& lower,
                                                    const std::vector<double>& upper,
                                                    const SearchOptions& options,
                                                    const SearchStrategy& strategy,
                                                    const SearchDriver& run_search,
                                                    const RestartObserver& observer = {});

}  // namespace plexor
