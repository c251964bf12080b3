// The R list that `plexor_minimize` returns for a finished search.
#pragma once

#include "core/outcome.h"
#include "protection_registry.h"

namespace plexor {

// A list named par, value, counts, iterations, termination, history; history
// is a plain list of seven columns, one element per loop record.
Held encode_result(MinimizeOutcome outcome);

}  // namespace plexor
