// The minimiser routine: decode the arguments, run the search on the R
// objective, encode its outcome.
#include "contract/routines.h"
#include "core/drivers/minimize.h"
#include "plumbing/call_gate.h"
#include "plumbing/decode_arguments.h"
#include "plumbing/encode_result.h"
#include "plumbing/objective_bridge.h"

namespace plexor {

namespace {

WorkOutcome minimize_work(const MinimizeArguments& arguments) {
    auto decoded = decode_arguments(arguments);
    // A decoding error is already something this routine can return and is passed on unchanged; an
    // error from the search is turned into a Failure by its message below.
    if (!decoded) return std::move(decoded).error();
    const DecodedArguments& inputs = decoded.value();

    // The bridge is a named local so that it outlives the whole search, which reaches the R
    // function through it.
    ObjectiveBridge bridge(inputs.fun);
    auto outcome = minimize(ObjectiveFn(bridge), inputs.lower, inputs.upper, inputs.options);
    if (!outcome) return Failure{outcome.error().message()};
    return encode_result(std::move(outcome).value());
}

}  // namespace

}  // namespace plexor

extern "C" SEXP wrap__plexor_minimize(SEXP fun, SEXP lower, SEXP upper, SEXP max_evaluations,
                                      SEXP kstop, SEXP pcento, SEXP seed, SEXP complexes,
                                      SEXP points_per_complex, SEXP simplex_size,
                                      SEXP evolution_steps, SEXP min_complexes,
                                      SEXP include_initial, SEXP initial_point,
                                      SEXP parameter_epsilon) {
    // The initialisers are matched by position and all have type SEXP, so two swapped entries
    // would still compile; keep them in the field order of `MinimizeArguments`.
    const plexor::MinimizeArguments arguments{
        fun,           lower,         upper,        max_evaluations, kstop,
        pcento,        seed,          complexes,    points_per_complex, simplex_size,
        evolution_steps, min_complexes, include_initial, initial_point, parameter_epsilon};
    // `arguments` is captured by reference and stays alive in this frame until the gate returns.
    return plexor::call_gate([&] { return plexor::minimize_work(arguments); },
                             "User function panicked: plexor_minimize");
}
