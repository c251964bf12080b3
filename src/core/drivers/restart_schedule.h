// Which search a restart runs. The doubling schedule grows the population
// at every restart (restart_search.h). The alternating schedule (after the
// BIPOP restarts of CMA-ES) runs two kinds of search: large ones, whose
// population doubles as in the doubling schedule, and small ones, whose
// population is drawn between the first search's and half the largest yet,
// on a budget of at most half the last large search's evaluations. A small
// search runs whenever the small ones have spent fewer evaluations than the
// large ones (the first search counts as large), so each kind gets about
// half the budget. Large populations find the global structure of a
// landscape (Rastrigin's lattice); many small cheap searches sample many
// basins of a landscape of unrelated peaks (Gallagher's functions).
//
// A small search's size, for restart r with seed s_r = restart_seed(s, r):
//   u         = the first uniform draw of PortableRandom(s_r)
//   ratio     = max(1, largest complexes so far / (2 c0))
//   complexes = max(1, min(floor(c0 * ratio^(u^2)), floor(R / (10 q))))
// min_complexes as in the doubling schedule, and its budget
//   max(10 q complexes, last large search's evaluations / 2), at most R.
#pragma once

#include <cstddef>

#include "core/algorithm/options.h"
#include "core/drivers/restart_search.h"

namespace plexor {

class RestartScheduler {
public:
    RestartScheduler(RestartSchedule schedule, const Config& first) noexcept;

    // Told the evaluations of the first search, before any plan.
    void first_search(std::size_t evaluations) noexcept;
    // The plan of restart `restart` (from 1) when `remaining` evaluations
    // are left; the doubling schedule's is plan_restart(first, restart,
    // remaining).
    RestartPlan plan(std::size_t restart, std::size_t remaining) noexcept;
    // Told the evaluations of the search that the last plan started.
    void searched(std::size_t evaluations) noexcept;

private:
    RestartSchedule schedule_;
    Config first_;
    std::size_t large_made_ = 0;  // large restarts planned
    std::size_t largest_complexes_ = 0;
    std::size_t large_spent_ = 0;
    std::size_t small_spent_ = 0;
    std::size_t last_large_ = 0;  // evaluations of the last large search
    bool last_small_ = false;
};

}  // namespace plexor
