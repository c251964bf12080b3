// One complex task (complex_task.h) as steps that its caller drives: the task
// says which point it needs next, the caller evaluates it and tells the
// value, until the task is finished. evolve_complex() is this, driven by
// one objective call after another; a caller that holds several tasks can
// instead collect one point from each and evaluate them together. Either way
// the task's draws, its evaluations and its result are the same.
#pragma once

#include <cstddef>
#include <vector>

#include "core/algorithm/cce.h"
#include "core/algorithm/options.h"
#include "core/algorithm/random.h"
#include "core/drivers/complex_task.h"

namespace plexor {

class ComplexTaskSteps {
public:
    // The task, the configuration, the bounds and the workspace must outlive
    // the steps; the workspace serves this task alone until it is finished.
    ComplexTaskSteps(const ComplexTask& task, const Config& config,
                     const std::vector<double>& lower, const std::vector<double>& upper,
                     CceWorkspace& workspace);
    ComplexTaskSteps(const ComplexTaskSteps&) = delete;
    ComplexTaskSteps& operator=(const ComplexTaskSteps&) = delete;

    bool finished() const noexcept { return !in_step_; }
    // The point to evaluate next (n coordinates), while not finished.
    const double* point() const noexcept { return workspace_.candidate.data(); }
    // The value at point(); a non-finite value ends the task.
    void tell(double f);

    // The evolved complex and every evaluation so far, in order.
    ComplexTaskResult& result() noexcept { return result_; }

private:
    void start_step();

    const ComplexTask& task_;
    Config config_;  // the search's, with the task's budget as its own
    CceWorkspace& workspace_;
    PortableRandom random_;
    CceStepContext context_;
    CceStep step_;
    ComplexTaskResult result_;
    std::size_t steps_ = 0;
    std::size_t evaluations_ = 0;
    bool in_step_ = false;
};

}  // namespace plexor
