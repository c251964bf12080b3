// The names by which refusals call R's types.
#pragma once

#include <Rinternals.h>

namespace plexor {

// "Doubles" for REALSXP, "Null" for NILSXP, ...; "Unknown" for unused codes.
const char* r_type_name(SEXP object) noexcept;

}  // namespace plexor
