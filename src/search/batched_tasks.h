// The loops of the independent-complex search with a batch fn in this
// process: the tasks run side by side (core/drivers/side_by_side_tasks.h), so
// that each call of fn takes one point of every complex still evolving. Each
// task takes fn's values as a worker's task does (divided by fnscale, a
// non-finite one as the worst when asked to); the stack then takes them in
// the search's order, as it takes a cluster's answers, so that the log, the
// kept evaluations and the counts are those of the one-point search. A
// resumed search replays the tasks its log holds, calling no fn for them.
#pragma once

#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

#include "core/algorithm/options.h"
#include "core/drivers/complex_task.h"
#include "core/drivers/independent_search.h"
#include "core/drivers/side_by_side_tasks.h"
#include "core/objective/batched_source.h"
#include "core/objective/objective.h"
#include "core/objective/parameter_space.h"
#include "search/objective_stack.h"

namespace plexor {

class BatchedTasks {
public:
    // Every argument must outlive the object.
    BatchedTasks(ObjectiveStack& stack, BatchFetcher& fetcher, const StackSettings& settings,
                 StopFlag& stop) noexcept
        : stack_(stack), fetcher_(fetcher), settings_(settings), stop_(stop) {}

    TaskResults run(const std::vector<ComplexTask>& tasks, const Config& config,
                    const std::vector<double>& lower, const std::vector<double>& upper);

    // After a run that stopped (fn failed): what the stack took before the
    // stop, the whole tasks and the front task's evaluations
    // (run_tasks_side_by_side), so that a worker can hand them back.
    std::vector<ComplexTaskResult>& taken_before_stop() noexcept { return taken_before_stop_; }

    // After fn failed: the failing call's first point in the search's order,
    // on the model's scale, which the error names.
    const std::vector<double>& failed_point() const noexcept { return failed_point_; }

    // Told each round's evaluations just before fn is called with them (a
    // worker numbers its warnings by round).
    void on_round(std::function<void(const std::vector<TaskEvaluation>&)> observer) {
        on_round_ = std::move(observer);
    }

private:
    bool fetch(const std::vector<TaskEvaluation>& round, std::size_t n, std::vector<double>& values);
    double in_search_order(const TaskEvaluation& evaluation);

    ObjectiveStack& stack_;
    BatchFetcher& fetcher_;
    const StackSettings& settings_;
    StopFlag& stop_;
    std::function<void(const std::vector<TaskEvaluation>&)> on_round_;
    std::size_t n_ = 0;  // the search's parameters
    TaskWorkspaces workspaces_;
    std::vector<double> model_;            // a round's points on the model's scale
    std::vector<const double*> points_;
    std::vector<double> raw_;              // fn's values of a round
    std::vector<std::vector<double>> fn_values_;  // fn's values by complex, in each task's order
    std::vector<ComplexTaskResult> taken_before_stop_;
    std::vector<double> failed_point_;
};

}  // namespace plexor
