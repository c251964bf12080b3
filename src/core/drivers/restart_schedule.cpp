/*
 * Plans each restart's size, seed and budget from what large and small searches have spent so far.
 * The order of calls matters: first_search once, then plan and searched in pairs, because searched
 * charges its evaluations to the kind that the last plan chose. Large plans come from
 * plan_restart; small ones start from it and replace its complexes, min_complexes and budget.
 */
#include "core/algorithm/strict_fp.h"

#include "core/drivers/restart_schedule.h"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "core/algorithm/random.h"

namespace plexor {

RestartScheduler::RestartScheduler(RestartSchedule schedule, const Config& first) noexcept
    : schedule_(schedule), first_(first), largest_complexes_(first.complexes) {}

void RestartScheduler::first_search(std::size_t evaluations) noexcept {
    large_spent_ = evaluations;
    last_large_ = evaluations;
}

RestartPlan RestartScheduler::plan(std::size_t restart, std::size_t remaining) noexcept {
    // A tie gives a large search. If the first search spent 500, then 0 < 500 makes the first
    // alternating restart small.
    last_small_ = schedule_ == RestartSchedule::alternating && small_spent_ < large_spent_;
    if (!last_small_) {
        ++large_made_;
        RestartPlan plan = plan_restart(first_, large_made_, remaining);
        // Growth follows large_made_, but the seed follows the restart number: large_made_ lags
        // once a small search has run, and its seed could repeat an earlier one.
        plan.seed = restart_seed(first_.seed, restart);
        largest_complexes_ = std::max(largest_complexes_, plan.complexes);
        return plan;
    }
    RestartPlan plan = plan_restart(first_, restart, remaining);
    PortableRandom random(plan.seed);
    const double u = static_cast<double>(random.uniform());
    const double c0 = static_cast<double>(first_.complexes);
    const double ratio = std::max(1.0, static_cast<double>(largest_complexes_) / (2.0 * c0));
    // Squaring u favours small sizes: with c0 = 4, largest 32 and u = 0.5, ratio is 4 and 4 *
    // 4^0.25 = 5.66 gives 5.
    const auto drawn = static_cast<std::size_t>(std::floor(c0 * std::pow(ratio, u * u)));
    const std::size_t cap = remaining / kBudgetPerPoint / first_.points_per_complex;
    plan.complexes = std::max<std::size_t>(1, std::min(drawn, cap));
    const auto scaled = static_cast<std::uint64_t>(first_.min_complexes) *
                        static_cast<std::uint64_t>(plan.complexes) /
                        static_cast<std::uint64_t>(first_.complexes);
    plan.min_complexes = std::max<std::size_t>(1, static_cast<std::size_t>(scaled));
    const std::size_t floor_budget = kBudgetPerPoint * first_.points_per_complex * plan.complexes;
    plan.max_evaluations = std::min(remaining, std::max(floor_budget, last_large_ / 2));
    return plan;
}

void RestartScheduler::searched(std::size_t evaluations) noexcept {
    if (last_small_) {
        small_spent_ += evaluations;
    } else {
        large_spent_ += evaluations;
        last_large_ = evaluations;
    }
}

}  // namespace plexor
