// The library's constants that plexor()'s R code words or lays out, so that
// R reads them here instead of keeping copies: the stagnation rule's window
// and tolerance, the layout of the history, the transforms of a parameter.
#include <iterator>

#include "core/objective/parameter_space.h"
#include "core/drivers/stagnation.h"
#include "plumbing/call_gate.h"
#include "plumbing/encode_result.h"
#include "plumbing/r_values.h"
#include "search/search_service_routines.h"

namespace plexor {

namespace {

WorkOutcome constants_work() {
    Held transforms = new_vector(STRSXP, std::size(kTransformNames));
    for (std::size_t i = 0; i < std::size(kTransformNames); ++i)
        set_string_element(transforms.get(), i, kTransformNames[i]);
    Held list = new_vector(VECSXP, 4);
    set_list_element(list.get(), 0, new_integer(static_cast<int>(kStagnationLoops)).get());
    set_list_element(list.get(), 1, new_double(kStagnationTolerance).get());
    set_list_element(list.get(), 2, new_integer(static_cast<int>(kHistoryLoopColumns)).get());
    set_list_element(list.get(), 3, transforms.get());
    set_names(list.get(),
              {"stagnation_loops", "stagnation_tolerance", "history_loop_columns", "transforms"});
    return list;
}

}  // namespace

}  // namespace plexor

extern "C" SEXP wrap__library_constants() {
    return plexor::call_gate([&] { return plexor::constants_work(); },
                             "User function panicked: library_constants");
}
