// The parameter space of a search as plexor()'s argument list describes it:
// `lower` and `upper` on the model's scale, and optionally `fixed` (a value
// per parameter, NA for a free one), `transform` ("none", "log" or "logit"
// per parameter) and `integer` (TRUE or FALSE per parameter).
#pragma once

#include <optional>

#include <Rinternals.h>

#include "core/objective/parameter_space.h"
#include "core/algorithm/result.h"
#include "plumbing/call_gate.h"
#include "plumbing/named_list.h"

namespace plexor {

// No space for plain bounds that fix nothing (the search's box is then the
// model's, untouched) or for bounds that the minimiser's own decoding must
// refuse; otherwise the space, or its refusal.
Result<std::optional<ParameterSpace>, Failure> decode_parameter_space(const NamedList& list);

// The same description, refused with the rule's structured refusal; with a
// field `check` TRUE, plain bounds are held to every rule too.
Result<std::optional<ParameterSpace>, ParameterRefusal> parameter_space_of(const NamedList& list,
                                                                           Failure& malformed);

}  // namespace plexor
