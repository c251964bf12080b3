// The core's entry point: one complete search.
#pragma once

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

}  // namespace plexor
