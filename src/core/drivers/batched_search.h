// The searches of plexor() with their points fetched in batches: wherever the
// search knows several points that it will take at once (the initial
// population), their values are fetched in one go (batched_source.h), and the
// search then takes them one by one through the objective, exactly as the
// one-point drivers do. The outcome is theirs for the same values: the serial
// search of `minimize`, and the independent-complex search with its loops'
// tasks run by `run_tasks` (side by side, side_by_side_tasks.h, so that every
// batch holds one point of each complex).
#pragma once

#include <vector>

#include "core/algorithm/minimize_error.h"
#include "core/algorithm/options.h"
#include "core/algorithm/outcome.h"
#include "core/algorithm/result.h"
#include "core/drivers/independent_search.h"
#include "core/objective/batched_source.h"
#include "core/objective/objective.h"

namespace plexor {

// `objective` is a stack whose source is `source`.
Result<MinimizeOutcome, MinimizeError> minimize_batched(ObjectiveFn objective,
                                                        BatchedSource& source,
                                                        const std::vector<double>& lower,
                                                        const std::vector<double>& upper,
                                                        const SearchOptions& options);

Result<MinimizeOutcome, MinimizeError> minimize_independent_batched(
    ObjectiveFn objective, BatchedSource& source, const std::vector<double>& lower,
    const std::vector<double>& upper, const SearchOptions& options, const TaskRunner& run_tasks);

// With the tasks run one after another through `objective`.
Result<MinimizeOutcome, MinimizeError> minimize_independent_batched(
    ObjectiveFn objective, BatchedSource& source, const std::vector<double>& lower,
    const std::vector<double>& upper, const SearchOptions& options);

}  // namespace plexor
