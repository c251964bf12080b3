// The core's entry point: one complete search.
#pragma once

#include <vector>

#include "minimize_error.h"
#include "objective.h"
#include "options.h"
#include "outcome.h"
#include "result.h"

namespace plexor {

// Declares one complete bounded search: the objective comes as a non-owning reference, so its
// callable must outlive the call, and the result carries either an outcome or an error.
Result<MinimizeOutcome, MinimizeError> minimize(ObjectiveFn objective,
                                                const std::vector<double>& lower,
                                                const std::vector<double>& upper,
                                                const SearchOptions& options);

}  // namespace plexor
