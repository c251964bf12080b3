// The core's entry point: one complete search.
#pragma once

#include <functional>
#include <vector>

#include "core/algorithm/minimize_error.h"
#include "core/objective/objective.h"
#include "core/algorithm/options.h"
#include "core/algorithm/outcome.h"
#include "core/algorithm/result.h"

namespace plexor {

Result<MinimizeOutcome, MinimizeError> minimize(ObjectiveFn objective,
                                                const std::vector<double>& lower,
                                                const std::vector<double>& upper,
                                                const SearchOptions& options);

// The points of a batch (the initial population), told before the search
// evaluates them one by one.
using BatchNotice = std::function<void(const std::vector<std::vector<double>>& points)>;

// The same search, telling `before_batch` of each batch first.
Result<MinimizeOutcome, MinimizeError> minimize_telling_batches(ObjectiveFn objective,
                                                                const std::vector<double>& lower,
                                                                const std::vector<double>& upper,
                                                                const SearchOptions& options,
                                                                const BatchNotice& before_batch);

}  // namespace plexor
