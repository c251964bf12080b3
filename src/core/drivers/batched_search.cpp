/*
 * Connects the searches to a source that can fetch many points together. Each batch the search
 * announces is passed to the source's prefetch, while the values themselves still come from the
 * objective, one point per call.
 */
#include "core/algorithm/strict_fp.h"

#include "core/drivers/batched_search.h"

#include "core/drivers/minimize.h"

namespace plexor {

Result<MinimizeOutcome, MinimizeError> minimize_batched(ObjectiveFn objective,
                                                        BatchedSource& source,
                                                        const std::vector<double>& lower,
                                                        const std::vector<double>& upper,
                                                        const SearchOptions& options) {
    const std::size_t n = lower.size();
    return minimize_telling_batches(objective, lower, upper, options,
                    [&](const std::vector<std::vector<double>>& points) {
                        source.prefetch(points, n);
                    });
}

Result<MinimizeOutcome, MinimizeError> minimize_independent_batched(
    ObjectiveFn objective, BatchedSource& source, const std::vector<double>& lower,
    const std::vector<double>& upper, const SearchOptions& options, const TaskRunner& run_tasks) {
    const std::size_t n = lower.size();
    // An independent search that does not complete comes back as an error through
    // as_minimize_result.
    return as_minimize_result(minimize_independent(
        lower, upper, options,
        [&](const std::vector<std::vector<double>>& points) {
            // The prefetch has to come first, as the evaluation then calls the objective point by
            // point. That evaluation stops at the first non-finite value, so some fetched points
            // may go unused.
            source.prefetch(points, n);
            return evaluate_batch_in_process(points, objective);
        },
        run_tasks));
}

Result<MinimizeOutcome, MinimizeError> minimize_independent_batched(
    ObjectiveFn objective, BatchedSource& source, const std::vector<double>& lower,
    const std::vector<double>& upper, const SearchOptions& options) {
    return minimize_independent_batched(
        objective, source, lower, upper, options,
        [&](const std::vector<ComplexTask>& tasks, const Config& config) {
            // Points inside the tasks are not prefetched: each goes to the objective as its task
            // reaches it.
            return run_tasks_in_process(tasks, objective, config, lower, upper);
        });
}

}  // namespace plexor
