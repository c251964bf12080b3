// The restart strategy: a driver around any one-search driver. A search that
// stops by convergence with budget left is followed by a new search on the
// budget that remains, with a seed of its own and more complexes, until the
// budget is spent or the allowed restarts are made. The result is the best
// of all the searches.
//
// The rule for restart r (r = 1, 2, ...), given the first search's options
// (seed s, complexes c0, min_complexes m0, points_per_complex q) and the
// evaluations R left when it starts:
//   max_evaluations = R
//   seed            = restart_seed(s, r)                       (see below)
//   complexes       = max(1, min(c0 * 2^r, floor(R / (10 q))))
//   min_complexes   = max(1, floor(m0 * complexes / c0))
//   no initial point (x0 enters the first search only)
// and every other option as given. The population doubles at each restart,
// as in the IPOP restarts of CMA-ES: a larger population explores more
// before it contracts, so later searches reach basins that the smaller ones
// missed. bench/quality.R measured growth factors 1, 1.5, 2, 3 and 4: 2
// solved the most runs (fewer restarts, each too large, on Shekel and
// Rastrigin above it; too little exploration below it). The population is
// capped at a tenth of the remaining budget so that a search keeps the
// evaluations for some ten loops; caps from 1/20 to 1/2 gave the same
// results on the 14 problems of the benchmark, since the searches that
// succeed start long before any cap binds. Near the end of the budget the
// cap falls below c0 and the last searches are small, down to one complex,
// so the whole budget is spent. min_complexes keeps its ratio to complexes:
// the default (min_complexes = complexes, no reduction) stays so.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "core/algorithm/minimize_error.h"
#include "core/objective/objective.h"
#include "core/algorithm/options.h"
#include "core/algorithm/outcome.h"
#include "core/algorithm/result.h"

namespace plexor {

// One complete search with the signature of `minimize`: `minimize` itself, or
// a wrapper around the independent-complex search.
using SearchDriver = std::function<Result<MinimizeOutcome, MinimizeError>(
    ObjectiveFn, const std::vector<double>&, const std::vector<double>&, const SearchOptions&)>;

// Which search each restart runs: the doubling rule above, or large and
// small searches in turn (restart_schedule.h).
enum class RestartSchedule {
    doubling,
    alternating,
};

// A count of restarts with no bound: the budget alone ends the run.
inline constexpr std::size_t kUnboundedRestarts = std::numeric_limits<std::size_t>::max();

// The factor by which the complexes grow at each restart.
inline constexpr std::size_t kRestartGrowth = 2;
// A restart's population holds at most 1 / kBudgetPerPoint of the remaining
// budget.
inline constexpr std::size_t kBudgetPerPoint = 10;

// The seed of restart r (from 1) of a run whose first search has seed s:
//   stream_seed(s, 0, r)
// the rule of stream_seed.h with loop 0, a loop that no evolution loop of the
// independent-complex search uses. Well mixed (neighbouring seeds and
// restarts give unrelated seeds) and in 0 .. kDistinctStreams - 1, so every
// value names a distinct stream of the generator.
std::int32_t restart_seed(std::int32_t seed, std::size_t restart) noexcept;

// What a restart search is given, by the rule above.
struct RestartPlan {
    std::int32_t seed = 0;
    std::size_t complexes = 0;
    std::size_t min_complexes = 0;
    std::size_t max_evaluations = 0;
};

// The plan of restart `restart` (from 1) when `remaining` evaluations are left
// (at least 1); `first` is the first search's resolved configuration.
RestartPlan plan_restart(const Config& first, std::size_t restart, std::size_t remaining) noexcept;

// Told when a restart starts, before its first evaluation.
struct RestartStart {
    std::size_t restart = 0;      // 1 for the first restart
    std::int32_t seed = 0;
    std::size_t complexes = 0;
    std::size_t evaluations = 0;  // made by all the searches before it
};
using RestartObserver = std::function<void(const RestartStart&)>;

struct RestartOutcome {
    // best_x, best_f: the best of all the searches (the earliest of equal
    // values). evaluations, loops: totals over the searches. termination:
    // why the last search stopped. history: the searches' histories one after
    // another, each record marked with its search in `restart`, its
    // loop_index counted within its search (0: that search's initial
    // population) and its evaluations counted over the whole run.
    MinimizeOutcome outcome;
    std::size_t restarts = 0;  // restarts made: searches run, less one
};

// Runs `run_search` with `options`, then restarts as described above while
// the last search stopped by convergence (or stagnation), budget is left and
// fewer than `restarts` restarts were made. With restarts = 0 this is one
// call of `run_search` with `options`, and its outcome unchanged.
// `restartable_search`, when given, runs instead of `run_search` every search
// that a restart may follow (while fewer than `restarts` were made): a search
// ended early there costs nothing, since the budget goes to the next one.
//
// `schedule` chooses each restart's search (restart_schedule.h); a search
// that spent the budget its plan gave it, short of the run's, is followed
// by a restart as a converged one is.
//
// An error of the first search is returned as it is. A non-finite value in a
// later search ends the run with that search's error, whose history is the
// whole run's: the records of the earlier searches, then the loops the failed
// search completed, marked and counted as in RestartOutcome.
Result<RestartOutcome, MinimizeError> minimize_with_restarts(
    ObjectiveFn objective, const std::vector<double>& lower, const std::vector<double>& upper,
    const SearchOptions& options, std::size_t restarts, const SearchDriver& run_search,
    const RestartObserver& observer = {}, const SearchDriver& restartable_search = {},
    RestartSchedule schedule = RestartSchedule::doubling);

}  // namespace plexor
