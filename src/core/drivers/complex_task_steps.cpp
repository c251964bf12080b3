#include "core/algorithm/strict_fp.h"

#include "core/drivers/complex_task_steps.h"

#include <algorithm>
#include <stdexcept>

namespace plexor {

namespace {

// Coordinates reserved at most for a task's record (8 MB).
constexpr std::size_t largest_reserved = std::size_t{1} << 20;

}  // namespace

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
    // The record's room for the whole budget up front: grown call by call,
    // it would be copied several times, and tasks run side by side would
    // scatter those copies over fresh memory. The budget is at most three
    // calls a step (split_loop_budget); a larger one is not trusted.
    const std::size_t calls = std::min(task.budget, full_task_need(config));
    if (calls <= largest_reserved / lower.size()) {
        result_.evaluated_points.reserve(calls * lower.size());
        result_.evaluated_values.reserve(calls);
    }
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
