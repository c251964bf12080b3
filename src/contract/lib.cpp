// The library's only export: registration of its three `.Call` routines,
// derived from the metadata so that the two never disagree.
#include <exception>
#include <vector>

#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>

#include "contract/metadata.h"
#include "plumbing/raise_r_error.h"
#include "plumbing/routine_table.h"

namespace plexor {

namespace {

bool register_metadata_routines(DllInfo* info) noexcept {
    std::vector<RoutineEntry> entries;
    Metadata metadata;
    try {
        metadata = build_metadata();
        entries.reserve(metadata.functions.size());
        for (const FunctionMetadata& function : metadata.functions) {
            entries.push_back({function.c_name.c_str(), function.routine,
                               static_cast<int>(function.args.size())});
        }
    } catch (const std::exception& fault) {
        keep_raised_message(fault.what());
        return false;
    } catch (...) {
        keep_raised_message("plexor could not describe its routines");
        return false;
    }
    return register_routine_table(info, entries.data(), entries.size());
}

}  // namespace

}  // namespace plexor

extern "C" attribute_visible void R_init_plexor(DllInfo* info) {
    if (!plexor::register_metadata_routines(info)) plexor::raise_kept_message();
}
