#include "core/algorithm/strict_fp.h"

#include "core/drivers/side_by_side_tasks.h"

#include <cmath>
#include <memory>
#include <utility>

#include "core/drivers/complex_task_steps.h"

namespace plexor {

std::vector<CceWorkspace>& TaskWorkspaces::prepare(std::size_t count, std::size_t n,
                                                   std::size_t q) {
    if (n != n_ || q != q_) {
        each_.clear();
        n_ = n;
        q_ = q;
    }
    // One table of positions for all, built once.
    if (each_.empty() && count > 0) each_.emplace_back(n, q);
    while (each_.size() < count) each_.emplace_back(n, q, each_.front());
    return each_;
}

namespace {

// A task cut short after its first `taken` evaluations: its population is
// the task's own, as a task ended early has it.
void keep_first(ComplexTaskResult& result, std::size_t taken, std::size_t n,
                const ComplexTask& task) {
    result.evaluated_points.resize(taken * n);
    result.evaluated_values.resize(taken);
    result.points = task.points;
}

}  // namespace

TaskResults run_tasks_side_by_side(const std::vector<ComplexTask>& tasks, const Config& config,
                                   const std::vector<double>& lower,
                                   const std::vector<double>& upper, const RoundFetch& fetch,
                                   const InSearchOrder& in_order, TaskWorkspaces& workspaces,
                                   std::vector<ComplexTaskResult>* handed_back) {
    const std::size_t n = lower.size();
    const std::size_t count = tasks.size();
    // Each task steps with a workspace of its own, since their steps interleave.
    std::vector<CceWorkspace>& each = workspaces.prepare(count, n, config.points_per_complex);
    std::vector<std::unique_ptr<ComplexTaskSteps>> steps;
    steps.reserve(count);
    for (std::size_t k = 0; k < count; ++k)
        steps.push_back(std::make_unique<ComplexTaskSteps>(tasks[k], config, lower, upper, each[k]));
    std::vector<ComplexTaskResult> results;
    results.reserve(count);
    std::size_t front = 0;     // the first task not yet handed back whole
    std::size_t accepted = 0;  // the front task's evaluations handed back
    std::size_t end = count;   // tasks from here on follow a failed one
    std::vector<TaskEvaluation> round;
    std::vector<double> values;
    for (;;) {
        while (front < end) {
            ComplexTaskResult& result = steps[front]->result();
            while (accepted < result.evaluations()) {
                const double f = result.evaluated_values[accepted];
                const TaskEvaluation at{tasks[front].complex, accepted,
                                        result.evaluated_points.data() + accepted * n};
                const double kept = in_order(at, f);
                result.evaluated_values[accepted] = kept;
                ++accepted;
                if (!std::isfinite(kept) && std::isfinite(f)) {
                    // The search ended here: the task's later evaluations
                    // are not the search's.
                    keep_first(result, accepted, n, tasks[front]);
                    results.push_back(std::move(result));
                    return results;
                }
            }
            if (!steps[front]->finished()) break;
            const bool failed = result.failed();
            results.push_back(std::move(result));
            ++front;
            accepted = 0;
            if (failed) return results;
        }
        if (front >= end) return results;
        round.clear();
        for (std::size_t k = front; k < end; ++k) {
            if (steps[k]->finished()) continue;
            round.push_back(
                TaskEvaluation{tasks[k].complex, steps[k]->result().evaluations(), steps[k]->point()});
        }
        values.assign(round.size(), 0.0);
        if (!fetch(round, n, values)) {
            if (handed_back) {
                if (accepted > 0) {
                    ComplexTaskResult& taken = steps[front]->result();
                    keep_first(taken, accepted, n, tasks[front]);
                    results.push_back(std::move(taken));
                }
                *handed_back = std::move(results);
            }
            return StopRequest{};
        }
        std::size_t i = 0;
        for (std::size_t k = front; k < end; ++k) {
            if (steps[k]->finished()) continue;
            steps[k]->tell(values[i++]);
            // The tasks after a failed one are not part of the search.
            if (steps[k]->finished() && steps[k]->result().failed()) end = k + 1;
        }
    }
}

}  // namespace plexor
