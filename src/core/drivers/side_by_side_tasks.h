// A loop's complex tasks run side by side in one process: in each round,
// every task still evolving gives the point it needs next, and the caller
// evaluates them together (one batch of as many points as complexes). Each
// task sees only its own values, so it evolves as it would alone; and every
// evaluation is handed back in the search's own order (complex after
// complex, each in its order) as soon as all those before it are, so that a
// log, the kept evaluations and the counts see what a search running the
// tasks one after another sees.
#pragma once

#include <cstddef>
#include <functional>
#include <vector>

#include "core/algorithm/cce.h"
#include "core/algorithm/options.h"
#include "core/drivers/complex_task.h"
#include "core/drivers/independent_search.h"

namespace plexor {

// One evaluation of a task: its complex, its place among the task's
// evaluations (from 0), and its coordinates, valid during the call.
struct TaskEvaluation {
    std::size_t complex = 0;
    std::size_t index = 0;
    const double* x = nullptr;
};

// The values of a round's points, in order, as the tasks are to take them;
// false stops the search, and the loop's work is dropped.
using RoundFetch = std::function<bool(const std::vector<TaskEvaluation>& round, std::size_t n,
                                      std::vector<double>& values)>;
// An evaluation in the search's order with the value its task took: the
// value the search keeps. A non-finite value where the task took a finite one
// ends the search at this evaluation.
using InSearchOrder = std::function<double(const TaskEvaluation& evaluation, double f)>;

// The tasks' step workspaces, one per complex, kept from loop to loop: a
// workspace's table of positions is costly to build.
class TaskWorkspaces {
public:
    // `count` workspaces for n parameters and complexes of q points.
    std::vector<CceWorkspace>& prepare(std::size_t count, std::size_t n, std::size_t q);

private:
    std::size_t n_ = 0;
    std::size_t q_ = 0;
    std::vector<CceWorkspace> each_;
};

// Results in complex order, as run_tasks_in_process gives them for the same
// values: up to the first failed task, whose later neighbours are not run
// on past its failure. When `fetch` stops the run, `handed_back` (if given)
// receives what `in_order` took before the stop: the whole tasks, then the
// task in front with the evaluations it took, its population the task's
// own, as a task ended early has it.
TaskResults run_tasks_side_by_side(const std::vector<ComplexTask>& tasks, const Config& config,
                                   const std::vector<double>& lower,
                                   const std::vector<double>& upper, const RoundFetch& fetch,
                                   const InSearchOrder& in_order, TaskWorkspaces& workspaces,
                                   std::vector<ComplexTaskResult>* handed_back = nullptr);

}  // namespace plexor
