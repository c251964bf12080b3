// The search service's only export: registration of the routines that
// plexor()'s own R code calls. They live in this second shared object so that
// the library itself keeps exactly the routines its metadata describes.
#include <iterator>

#include <R_ext/Rdynload.h>
#include <R_ext/Visibility.h>

#include "plumbing/raise_r_error.h"
#include "plumbing/routine_table.h"
#include "search/search_service_routines.h"

namespace plexor {

namespace {

// Each row ties the name R looks up to an entry point and its number of arguments. That number
// must equal the parameters declared in search_service_routines.h, as `.Call` passes one SEXP for
// each: wrap__ask_tell_replay takes session, points and values, hence 3, and
// wrap__library_constants takes none, hence 0. A new routine needs its declaration there and a row
// here.
const RoutineEntry search_service_routines[] = {
    {"wrap__plexor_search", entry_point(&wrap__plexor_search), 1},
    {"wrap__read_evaluation_log", entry_point(&wrap__read_evaluation_log), 1},
    {"wrap__read_exact_numbers", entry_point(&wrap__read_exact_numbers), 1},
    {"wrap__resolve_counts", entry_point(&wrap__resolve_counts), 1},
    {"wrap__plexor_worker", entry_point(&wrap__plexor_worker), 2},
    {"wrap__parameter_space", entry_point(&wrap__parameter_space), 1},
    {"wrap__plexor_evaluate", entry_point(&wrap__plexor_evaluate), 2},
    {"wrap__plexor_hessian", entry_point(&wrap__plexor_hessian), 2},
    {"wrap__library_constants", entry_point(&wrap__library_constants), 0},
    {"wrap__ask_tell_open", entry_point(&wrap__ask_tell_open), 1},
    {"wrap__ask_tell_ask", entry_point(&wrap__ask_tell_ask), 1},
    {"wrap__ask_tell_tell", entry_point(&wrap__ask_tell_tell), 2},
    {"wrap__ask_tell_replay", entry_point(&wrap__ask_tell_replay), 3},
    {"wrap__ask_tell_close", entry_point(&wrap__ask_tell_close), 1},
    {"wrap__ask_tell_order", entry_point(&wrap__ask_tell_order), 1},
    {"wrap__ask_tell_task_order", entry_point(&wrap__ask_tell_task_order), 2},
    {"wrap__ask_tell_tasks", entry_point(&wrap__ask_tell_tasks), 1},
    {"wrap__ask_tell_tell_tasks", entry_point(&wrap__ask_tell_tell_tasks), 3},
    {"wrap__ask_tell_model_points", entry_point(&wrap__ask_tell_model_points), 2},
};

}  // namespace

}  // namespace plexor

// R runs this function when it loads the shared object, finding it by the name R_init_ plus the
// library's name, so renaming the library means renaming this too.
extern "C" attribute_visible void R_init_plexor_search(DllInfo* info) {
    // The reference keeps the array type, which std::size needs for the count; a plain auto would
    // decay to a pointer.
    const auto& routines = plexor::search_service_routines;
    if (!plexor::register_routine_table(info, routines, std::size(routines))) {
        plexor::raise_kept_message();
    }
}
