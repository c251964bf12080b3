// The R source of the wrappers through which the package's R code calls the
// library.
#pragma once

#include <string>

#include "contract/metadata.h"

namespace plexor {

// One wrapper per routine that is not hidden. With `use_symbols` the routine
// is named by its registered symbol object; otherwise by its name as a string
// together with `package_name`.
std::string make_wrapper_source(const Metadata& metadata, bool use_symbols,
                                const std::string& package_name);

}  // namespace plexor
