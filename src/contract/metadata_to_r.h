// The R form of the library's metadata, as `get_plexor_metadata` returns it.
#pragma once

#include "contract/metadata.h"
#include "plumbing/protection_registry.h"

namespace plexor {

// A list named `name`, `functions`, `impls`; see the package documentation.
Held metadata_to_r(const Metadata& metadata);

}  // namespace plexor
