#include "core/algorithm/strict_fp.h"

#include "core/drivers/batched_search.h"

#include <cmath>
#include <limits>
#include <utility>

#include "core/drivers/independent_search.h"
#include "core/drivers/search_steps.h"
#include "core/drivers/serial_evolution.h"

namespace plexor {

Result<MinimizeOutcome, MinimizeError> minimize_batched(ObjectiveFn objective,
                                                        BatchedSource& source,
                                                        const std::vector<double>& lower,
                                                        const std::vector<double>& upper,
                                                        const SearchOptions& options) {
    SearchSteps search(lower, upper, options, &SerialEvolution::make);
    const std::size_t n = lower.size();
    std::vector<double> values;
    for (;;) {
        const SearchRequest& request = search.next();
        if (request.kind == SearchRequest::Kind::evaluate_point) {
            search.tell_value(objective(request.point, n));
        } else if (request.kind == SearchRequest::Kind::evaluate_points) {
            source.prefetch(*request.points, n);
            values.reserve(request.points->size());
            for (const std::vector<double>& x : *request.points) {
                values.push_back(objective(x.data(), n));
                if (!std::isfinite(values.back())) break;
            }
            search.tell_values(values);
        } else {
            break;  // the serial search asks for no tasks
        }
    }
    Result<SteppedOutcome, MinimizeError> ended = search.take_outcome();
    if (!ended) return std::move(ended).error();
    SteppedOutcome& outcome = ended.value();
    if (outcome.completed()) return std::move(outcome.outcome);
    MinimizeError error = std::move(*outcome.failure);
    error.history = std::move(outcome.outcome.history);
    return error;
}

Result<MinimizeOutcome, MinimizeError> minimize_independent_batched(
    ObjectiveFn objective, BatchedSource& source, const std::vector<double>& lower,
    const std::vector<double>& upper, const SearchOptions& options) {
    const std::size_t n = lower.size();
    Result<IndependentOutcome, MinimizeError> ended = minimize_independent(
        lower, upper, options,
        [&](const std::vector<std::vector<double>>& points) {
            source.prefetch(points, n);
            return evaluate_batch_in_process(points, objective);
        },
        [&](const std::vector<ComplexTask>& tasks, const Config& config) {
            return run_tasks_in_process(tasks, objective, config, lower, upper);
        });
    if (!ended) return std::move(ended).error();
    IndependentOutcome& outcome = ended.value();
    if (outcome.completed()) return std::move(outcome.outcome);
    // As the one-point driver reports it: a stop carries a NaN.
    MinimizeError error = outcome.failure ? *outcome.failure
                                          : MinimizeError::non_finite_objective(
                                                std::numeric_limits<double>::quiet_NaN());
    error.history = std::move(outcome.outcome.history);
    return error;
}

}  // namespace plexor
