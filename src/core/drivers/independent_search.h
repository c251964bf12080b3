// The independent-complex search: a driver of its own beside the serial
// `minimize`. The initial population is drawn first and evaluated as one
// batch; in every loop each complex evolves as a separate task on its own
// random stream and budget share, so the tasks of a loop can run anywhere and
// in any order. Between loops the search is the serial one: the complexes are
// merged back and shuffled by one sort, and the statistics, history, stopping
// tests and complex reduction are the same.
//
// The driver makes no objective call itself: a batch evaluator and a task
// runner, given by the caller, do. Their results are read in the search's own
// order (population order for the batch, complex order for the tasks), and
// the outcome is what running that order one call after another, stopping at
// the first non-finite value, gives. It depends only on the seed, the options
// and the objective's values, never on where or in which order the work ran.
#pragma once

#include <functional>
#include <optional>
#include <vector>

#include "core/drivers/complex_task.h"
#include "core/drivers/search_request.h"
#include "core/algorithm/minimize_error.h"
#include "core/objective/objective.h"
#include "core/algorithm/options.h"
#include "core/algorithm/outcome.h"
#include "core/algorithm/result.h"

namespace plexor {

// A runner or evaluator was asked to stop (for example by a user interrupt);
// the work of the batch or loop in which it stopped is discarded.
struct StopRequest {};

// Values of the initial points in their order. The evaluator may stop right
// after a non-finite value; otherwise it returns one value per point. Values
// after the first non-finite one are ignored.
using BatchValues = Result<std::vector<double>, StopRequest>;
using BatchEvaluator = std::function<BatchValues(const std::vector<std::vector<double>>& points)>;

// Results of the loop's tasks in complex order. The runner may stop right
// after a task that failed; otherwise it returns one result per task. Results
// after the first failed task are ignored.
using TaskResults = Result<std::vector<ComplexTaskResult>, StopRequest>;
using TaskRunner =
    std::function<TaskResults(const std::vector<ComplexTask>& tasks, const Config& config)>;

// How the search ended (search_request.h).
using IndependentOutcome = SteppedOutcome;

// Returns an error only for a configuration that `resolve_config` refuses,
// or a population that cannot be allocated; no call is made then.
Result<IndependentOutcome, MinimizeError> minimize_independent(const std::vector<double>& lower,
                                                               const std::vector<double>& upper,
                                                               const SearchOptions& options,
                                                               const BatchEvaluator& evaluate_batch,
                                                               const TaskRunner& run_tasks);

// Evaluates the points one after another, stopping after a non-finite value.
BatchValues evaluate_batch_in_process(const std::vector<std::vector<double>>& points,
                                      ObjectiveFn objective);

// Runs the tasks one after another in complex order on the calling thread,
// stopping after a task that failed.
TaskResults run_tasks_in_process(const std::vector<ComplexTask>& tasks, ObjectiveFn objective,
                                 const Config& config, const std::vector<double>& lower,
                                 const std::vector<double>& upper);

// The whole search on the calling thread.
Result<IndependentOutcome, MinimizeError> minimize_independent(ObjectiveFn objective,
                                                               const std::vector<double>& lower,
                                                               const std::vector<double>& upper,
                                                               const SearchOptions& options);

// The outcome as the serial search reports it: the outcome of a completed
// search, otherwise an error carrying its history (the failure's own, or a
// NaN for a stop that was requested).
Result<MinimizeOutcome, MinimizeError> as_minimize_result(
    Result<IndependentOutcome, MinimizeError> ended);

}  // namespace plexor
