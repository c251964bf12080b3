/*
 * Drives the independent-complex search as a loop of requests and answers. SearchSteps asks for
 * point values or for evolved tasks, the matching callback supplies them, and the answer is told
 * back before the next request is taken. The in-process callbacks compute the answers with a plain
 * objective, and as_minimize_result reduces the outcome to the result type of the serial search.
 */
#include "core/algorithm/strict_fp.h"

#include "core/drivers/independent_search.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/drivers/independent_evolution.h"
#include "core/drivers/search_steps.h"

namespace plexor {

Result<IndependentOutcome, MinimizeError> minimize_independent(const std::vector<double>& lower,
                                                               const std::vector<double>& upper,
                                                               const SearchOptions& options,
                                                               const BatchEvaluator& evaluate_batch,
                                                               const TaskRunner& run_tasks) {
    SearchSteps search(lower, upper, options, &IndependentEvolution::make);
    while (!search.finished()) {
        const SearchRequest& request = search.next();
        if (request.kind == SearchRequest::Kind::evaluate_points) {
            BatchValues batch = evaluate_batch(*request.points);
            // A callback may return no values at all. The search is then stopped without an answer
            // to this request, and the outcome is taken as it stands.
            if (!batch) {
                search.stop();
                break;
            }
            search.tell_values(batch.value());
        } else if (request.kind == SearchRequest::Kind::run_tasks) {
            TaskResults ran = run_tasks(*request.tasks, search.config());
            if (!ran) {
                search.stop();
                break;
            }
            search.tell_results(ran.value());
        } else {
            // A search built on IndependentEvolution evolves through tasks, so another kind of
            // request is a programming error.
            throw std::logic_error("the independent-complex search asks for points or tasks");
        }
    }
    return search.take_outcome();
}

BatchValues evaluate_batch_in_process(const std::vector<std::vector<double>>& points,
                                      ObjectiveFn objective) {
    std::vector<double> values;
    values.reserve(points.size());
    for (const std::vector<double>& x : points) {
        values.push_back(objective(x.data(), x.size()));
        // The non-finite value stays in the list as its last entry, so the list can be shorter
        // than `points`: for values 1, NaN, 2 the result is 1, NaN and the third point is never
        // evaluated.
        if (!std::isfinite(values.back())) break;
    }
    return values;
}

TaskResults run_tasks_in_process(const std::vector<ComplexTask>& tasks, ObjectiveFn objective,
                                 const Config& config, const std::vector<double>& lower,
                                 const std::vector<double>& upper) {
    std::vector<ComplexTaskResult> results;
    results.reserve(tasks.size());
    // One workspace can serve all the tasks because each finishes before the next begins.
    CceWorkspace workspace(lower.size(), config.points_per_complex);
    for (const ComplexTask& task : tasks) {
        results.push_back(evolve_complex(task, objective, config, lower, upper, workspace));
        // A short list is accepted only when its last result has failed. Tasks after a failed one
        // do not count in the merge, so running them would waste calls.
        if (results.back().failed()) break;
    }
    return results;
}

Result<IndependentOutcome, MinimizeError> minimize_independent(ObjectiveFn objective,
                                                               const std::vector<double>& lower,
                                                               const std::vector<double>& upper,
                                                               const SearchOptions& options) {
    const BatchEvaluator evaluate = [objective](const std::vector<std::vector<double>>& points) {
        return evaluate_batch_in_process(points, objective);
    };
    // The bounds are captured by reference, which holds because the runner is used only while this
    // call lasts.
    const TaskRunner run = [objective, &lower, &upper](const std::vector<ComplexTask>& tasks,
                                                       const Config& config) {
        return run_tasks_in_process(tasks, objective, config, lower, upper);
    };
    return minimize_independent(lower, upper, options, evaluate, run);
}

Result<MinimizeOutcome, MinimizeError> as_minimize_result(
    Result<IndependentOutcome, MinimizeError> ended) {
    // An error that prevented any outcome is passed on unchanged.
    if (!ended) return std::move(ended).error();
    IndependentOutcome& outcome = ended.value();
    if (outcome.completed()) return std::move(outcome.outcome);
    // An outcome that is neither complete nor carries a failure is reported as a non-finite
    // objective with NaN as its value.
    MinimizeError error = outcome.failure ? *outcome.failure
                                          : MinimizeError::non_finite_objective(
                                                std::numeric_limits<double>::quiet_NaN());
    // The history moves into the error, so the caller still gets the record of a search that ended
    // early.
    error.history = std::move(outcome.outcome.history);
    return error;
}

}  // namespace plexor
