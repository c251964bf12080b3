// The counts of a search as the core resolves them, for plexor()'s own checks
// and summaries: every rule that depends on the dimension or on the counts
// (their defaults, the positions that a simplex can reach) is the core's, and
// R only words the refusal.
#include <utility>

#include "core/algorithm/options.h"
#include "core/algorithm/simplex_position.h"
#include "plumbing/call_gate.h"
#include "plumbing/r_values.h"
#include "search/search_arguments.h"
#include "search/search_service_routines.h"

namespace plexor {

namespace {

// list(counts, refusal, reachable, largest_complex_for_every_simplex):
// the counts with their defaults applied; the core's refusal of them (or
// NULL); for a simplex_size that draws cannot complete, the positions they
// reach (or NA); and the largest complex in which every simplex_size
// completes.
WorkOutcome resolve_counts_work(SEXP arguments) {
    Held hold(arguments);
    auto decoded = decode_minimizer_arguments(arguments);
    if (!decoded) return std::move(decoded).error();
    const DecodedArguments& inputs = decoded.value();

    const ResolvedCounts resolved = resolve_counts(inputs.options, inputs.lower.size());
    Held counts = new_doubles({static_cast<double>(resolved.complexes),
                               static_cast<double>(resolved.points_per_complex),
                               static_cast<double>(resolved.simplex_size),
                               static_cast<double>(resolved.evolution_steps),
                               static_cast<double>(resolved.min_complexes)});
    set_names(counts.get(), {"complexes", "points_per_complex", "simplex_size",
                             "evolution_steps", "min_complexes"});

    Held refusal(R_NilValue);
    double reachable = NA_REAL;
    auto config = resolve_config(inputs.options, inputs.lower, inputs.upper);
    if (!config) {
        refusal = new_string(config.error().message());
        if (config.error().kind == MinimizeErrorKind::SimplexOutOfReach)
            reachable = static_cast<double>(config.error().third);
    }

    Held list = new_vector(VECSXP, 4);
    set_list_element(list.get(), 0, counts.get());
    set_list_element(list.get(), 1, refusal.get());
    set_list_element(list.get(), 2, new_double(reachable).get());
    set_list_element(list.get(), 3,
                     new_double(static_cast<double>(kLargestComplexForEverySimplex)).get());
    set_names(list.get(), {"counts", "refusal", "reachable", "largest_complex_for_every_simplex"});
    return list;
}

}  // namespace

}  // namespace plexor

extern "C" SEXP wrap__resolve_counts(SEXP arguments) {
    return plexor::call_gate([&] { return plexor::resolve_counts_work(arguments); },
                             "User function panicked: resolve_counts");
}
