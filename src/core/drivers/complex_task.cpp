#include "core/algorithm/strict_fp.h"

#include "core/drivers/complex_task.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <stdexcept>

#include "core/algorithm/random.h"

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
    const std::size_t n = lower.size();
    if (task.points.size() != config.points_per_complex || task.normalized_std.size() != n)
        throw std::logic_error("complex task has the search's shape");

    ComplexTaskResult result;
    result.complex = task.complex;
    result.points = task.points;

    auto recorded = [&](const double* x, std::size_t size) {
        const double f = objective(x, size);
        result.evaluated_points.insert(result.evaluated_points.end(), x, x + size);
        result.evaluated_values.push_back(f);
        return f;
    };
    // The step stops at the budget it finds in the configuration, and this
    // task counts its calls from 0.
    Config task_config = config;
    task_config.max_evaluations = task.budget;
    PortableRandom random(task.stream_seed);
    CceContext context{ObjectiveFn(recorded), task_config, lower, upper, random, workspace};

    std::size_t evaluations = 0;
    for (std::size_t t = 0; t < config.evolution_steps && evaluations < task.budget; ++t) {
        // The task's complex is a population of one complex.
        Result<std::size_t, MinimizeError> stepped =
            cce_step(result.points, 0, 1, task.normalized_std, evaluations, context);
        if (!stepped) break;  // the record ends with the non-finite value
        evaluations = stepped.value();
    }
    return result;
}

std::size_t full_task_need(const Config& config) noexcept {
    constexpr std::size_t calls_per_step = 3;  // reflection, contraction, random point
    const std::size_t limit = std::numeric_limits<std::size_t>::max();
    if (config.evolution_steps > limit / calls_per_step) return limit;
    return config.evolution_steps * calls_per_step;
}

std::vector<std::size_t> split_loop_budget(std::size_t remaining, std::size_t complexes,
                                           std::size_t need) {
    std::vector<std::size_t> budgets(complexes);
    if (complexes == 0) return budgets;
    const std::size_t share = remaining / complexes;
    const std::size_t larger = remaining % complexes;
    for (std::size_t k = 0; k < complexes; ++k)
        budgets[k] = std::min(need, share + (k < larger ? 1 : 0));
    return budgets;
}

}  // namespace plexor
