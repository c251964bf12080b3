// The parameter space as the library decides it, for plexor()'s own checks
// and its summaries: every rule of the bounds, fixed values and transforms is
// the library's, and R only words a refusal.
#include <utility>

#include "plumbing/call_gate.h"
#include "plumbing/named_list.h"
#include "plumbing/r_values.h"
#include "search/parameter_space_arguments.h"
#include "search/search_service_routines.h"

namespace plexor {

namespace {

// list(refusal, free, search_lower, search_upper): the refusal as
// list(index (1-based), rule, values), or NULL; then which parameters the
// search moves (TRUE or FALSE each) and their box on the search scale. For
// a space that maps nothing, every parameter is free in the box as given.
WorkOutcome parameter_space_work(SEXP arguments) {
    Held hold(arguments);
    const NamedList fields(arguments);
    if (!fields.valid()) return Failure{"the parameters must be described by a named list"};
    Failure malformed{""};
    auto space = parameter_space_of(fields, malformed);
    if (!malformed.message.empty()) return malformed;
    Held list = new_vector(VECSXP, 4);
    set_names(list.get(), {"refusal", "free", "search_lower", "search_upper"});
    if (!space) {
        const ParameterRefusal& refusal = space.error();
        Held refused = new_vector(VECSXP, 3);
        set_list_element(refused.get(), 0, new_integer(static_cast<int>(refusal.index + 1)).get());
        set_list_element(refused.get(), 1, new_string(refusal.rule).get());
        set_list_element(refused.get(), 2, new_doubles(refusal.values).get());
        set_names(refused.get(), {"index", "rule", "values"});
        set_list_element(list.get(), 0, refused.get());
        return list;
    }
    if (!space.value()) return list;
    const ParameterSpace& mapped = *space.value();
    Held free = new_vector(LGLSXP, mapped.model_size());
    for (std::size_t k = 0; k < mapped.model_size(); ++k) LOGICAL(free.get())[k] = !mapped.fixed(k);
    set_list_element(list.get(), 1, free.get());
    set_list_element(list.get(), 2, new_doubles(mapped.search_lower()).get());
    set_list_element(list.get(), 3, new_doubles(mapped.search_upper()).get());
    return list;
}

}  // namespace

}  // namespace plexor

extern "C" SEXP wrap__parameter_space(SEXP arguments) {
    return plexor::call_gate([&] { return plexor::parameter_space_work(arguments); },
                             "User function panicked: parameter_space");
}
