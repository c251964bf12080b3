// The library's only export: registration of its `.Call` routines, derived
// from the metadata so that the two never disagree.
#include <exception>
#include <string>
#include <vector>

#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>

#include "metadata.h"
#include "raise_r_error.h"
#include "routines.h"
#include "unwind_protect.h"

namespace plexor {

namespace {

template <class Routine>
DL_FUNC internal_entry_point(Routine* routine) {
    using GenericFunction = void (*)();
    return reinterpret_cast<DL_FUNC>(reinterpret_cast<GenericFunction>(routine));
}

// Registers the routines; returns false with the text kept for raising when
// something failed. Every C++ object is gone when this returns.
bool register_routines(DllInfo* info) noexcept {
    try {
        const Metadata metadata = build_metadata();
        // R copies the names; these live only until registration is done.
        std::vector<R_CallMethodDef> table;
        table.reserve(metadata.functions.size() + 1);
        for (const FunctionMetadata& function : metadata.functions) {
            table.push_back({function.c_name.c_str(), function.routine,
                             static_cast<int>(function.args.size())});
        }
        // The routines of the package's own R code, which the metadata leaves out.
        table.push_back({"wrap__plexor_search", internal_entry_point(&wrap__plexor_search), 9});
        table.push_back(
            {"wrap__read_evaluation_log", internal_entry_point(&wrap__read_evaluation_log), 1});
        table.push_back({"wrap__plexor_parallel_search",
                         internal_entry_point(&wrap__plexor_parallel_search), 3});
        table.push_back({"wrap__plexor_worker", internal_entry_point(&wrap__plexor_worker), 6});
        table.push_back({nullptr, nullptr, 0});

        run_unwind_protected([&] {
            R_registerRoutines(info, nullptr, table.data(), nullptr, nullptr);
            R_useDynamicSymbols(info, FALSE);
            R_forceSymbols(info, FALSE);
            return R_NilValue;
        });
        return true;
    } catch (const std::exception& fault) {
        keep_raised_message(fault.what());
    } catch (...) {
        keep_raised_message("plexor could not register its routines");
    }
    return false;
}

}  // namespace

}  // namespace plexor

extern "C" attribute_visible void R_init_plexor(DllInfo* info) {
    if (!plexor::register_routines(info)) plexor::raise_kept_message();
}
