/*
 * Checks raw R values and turns them into plain structs, stopping at the first bad one with a
 * Failure that carries its message. The structs keep bare SEXP pointers, so the caller must keep
 * the R arguments protected for as long as it uses the result.
 */
#include "search_inputs.h"

#include <cmath>
#include <utility>

#include "decode.h"

namespace plexor {

Result<DecodedArguments, Failure> decode_argument_list(SEXP arguments) {
    // The type is tested before the length, and both before VECTOR_ELT, which may index only a
    // list and only within its length.
    if (TYPEOF(arguments) != VECSXP ||
        static_cast<std::size_t>(Rf_xlength(arguments)) != minimize_argument_count)
        return Failure{"the search's arguments must be a list of 15 elements"};
    MinimizeArguments minimize_arguments;
    for (std::size_t i = 0; i < minimize_argument_count; ++i)
        minimize_arguments[i] = VECTOR_ELT(arguments, static_cast<R_xlen_t>(i));
    return decode_arguments(minimize_arguments);
}

Result<FnCallInputs, Failure> decode_fn_call(SEXP frame, SEXP names, SEXP fnscale,
                                             SEXP nonfinite_worst, std::size_t n) {
    FnCallInputs inputs;
    if (!Rf_isEnvironment(frame)) return Failure{"`frame` must be an environment"};
    inputs.frame = frame;
    if (names != R_NilValue &&
        (TYPEOF(names) != STRSXP || static_cast<std::size_t>(Rf_xlength(names)) != n))
        return Failure{"`names` must be NULL or one name per parameter"};
    inputs.names = names;
    auto scale = decode_double(fnscale);
    if (!scale) return Failure{scale.error().message()};
    // Zero cannot divide fn's value. A negative scale is accepted: -1 turns 5 into -5, so
    // minimising then maximises fn.
    if (!std::isfinite(scale.value()) || scale.value() == 0.0)
        return Failure{"`fnscale` must be a finite non-zero number"};
    inputs.fnscale = scale.value();
    auto worst = decode_logical(nonfinite_worst);
    if (!worst) return Failure{worst.error().message()};
    inputs.nonfinite_worst = worst.value();
    return inputs;
}

Result<ProgressInputs, Failure> decode_progress(SEXP reporter, SEXP report_every) {
    ProgressInputs inputs;
    if (reporter != R_NilValue && !Rf_isFunction(reporter))
        return Failure{"`reporter` must be NULL or a function"};
    inputs.reporter = reporter;
    auto every = decode_optional_int32(report_every);
    if (!every) return Failure{every.error().message()};
    // Tested before the cast, as a negative count would wrap to a huge size_t. NULL gives 0, but
    // an explicit 0 is refused.
    if (every.value() && *every.value() < 1) return Failure{"`report_every` must be positive"};
    inputs.report_every = every.value() ? static_cast<std::size_t>(*every.value()) : 0;
    return inputs;
}

}  // namespace plexor
