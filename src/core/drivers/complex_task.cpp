/*
 * Runs one complex's task to its end by feeding objective values to a ComplexTaskSteps, and works
 * out how many calls a task may make. The budget split caps each share with the need computed
 * here, and the steps stop at that budget.
 */
#include "core/algorithm/strict_fp.h"

#include "core/drivers/complex_task.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

#include "core/drivers/complex_task_steps.h"

namespace plexor {

bool ComplexTaskResult::failed() const noexcept {
    return !evaluated_values.empty() && !std::isfinite(evaluated_values.back());
}

std::optional<MinimizeError> ComplexTaskResult::failure() const {
    if (!failed()) return std::nullopt;
    return MinimizeError::non_finite_objective(evaluated_values.back());
}

ComplexTaskResult evolve_complex(const ComplexTask& task, ObjectiveFn objective,
                                 const Config& config, const std::vector<double>& lower,
                                 const std::vector<double>& upper) {
    CceWorkspace workspace(lower.size(), config.points_per_complex);
    return evolve_complex(task, objective, config, lower, upper, workspace);
}

ComplexTaskResult evolve_complex(const ComplexTask& task, ObjectiveFn objective,
                                 const Config& config, const std::vector<double>& lower,
                                 const std::vector<double>& upper, CceWorkspace& workspace) {
    // The steps write each candidate point into the workspace, so a point has to be evaluated
    // before tell() moves on to the next.
    ComplexTaskSteps steps(task, config, lower, upper, workspace);
    const std::size_t n = lower.size();
    while (!steps.finished()) steps.tell(objective(steps.point(), n));
    // result() refers into the local `steps`; the move hands over the evaluation record without
    // copying it.
    return std::move(steps.result());
}

std::size_t full_task_need(const Config& config) noexcept {
    constexpr std::size_t calls_per_step = 3;  // reflection, contraction, random point
    const std::size_t limit = std::numeric_limits<std::size_t>::max();
    // Saturates, since a wrapped product would give a cap far too small.
    if (config.evolution_steps > limit / calls_per_step) return limit;
    return config.evolution_steps * calls_per_step;
}

std::vector<std::size_t> split_loop_budget(std::size_t remaining, std::size_t complexes,
                                           std::size_t need) {
    std::vector<std::size_t> budgets(complexes);
    if (complexes == 0) return budgets;
    // With 10 calls left for 4 complexes, share is 2 and larger is 2, giving 3, 3, 2, 2. A need of
    // 2 cuts this to 2 each, and two calls stay unassigned.
    const std::size_t share = remaining / complexes;
    const std::size_t larger = remaining % complexes;
    for (std::size_t k = 0; k < complexes; ++k)
        budgets[k] = std::min(need, share + (k < larger ? 1 : 0));
    return budgets;
}

}  // namespace plexor
