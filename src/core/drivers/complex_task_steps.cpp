#include "core/algorithm/strict_fp.h"

#include "core/drivers/complex_task_steps.h"

#include <stdexcept>

namespace plexor {

ComplexTaskSteps::ComplexTaskSteps(const ComplexTask& task, const Config& config,
                                   const std::vector<double>& lower,
                                   const std::vector<double>& upper, CceWorkspace& workspace)
    : task_(task),
      config_(config),
      workspace_(workspace),
      random_(task.stream_seed),
      context_{config_, lower, upper, random_, workspace} {
    if (task.points.size() != config.points_per_complex || task.normalized_std.size() != lower.size())
        throw std::logic_error("complex task has the search's shape");
    // A step stops at the budget it finds in the configuration, and the task
    // counts its calls from 0.
    config_.max_evaluations = task.budget;
    result_.complex = task.complex;
    result_.points = task.points;
    start_step();
}

// The task's complex is a population of one complex.
void ComplexTaskSteps::start_step() {
    in_step_ = steps_ < config_.evolution_steps && evaluations_ < task_.budget;
    if (in_step_) step_.start(result_.points, 0, 1, task_.normalized_std, context_);
}

void ComplexTaskSteps::tell(double f) {
    if (!in_step_) throw std::logic_error("a finished task takes no value");
    const double* x = workspace_.candidate.data();
    result_.evaluated_points.insert(result_.evaluated_points.end(), x,
                                    x + workspace_.candidate.size());
    result_.evaluated_values.push_back(f);
    ++evaluations_;
    switch (step_.tell(f, evaluations_)) {
        case CceStep::After::evaluate:
            return;
        case CceStep::After::done:
            ++steps_;
            start_step();
            return;
        case CceStep::After::failed:
            // The record ends with the non-finite value.
            in_step_ = false;
            return;
    }
}

}  // namespace plexor
