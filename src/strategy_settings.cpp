/*
 * Turns the R value that describes a search strategy into a SearchStrategy, and hands the
 * polishing figures back to R as an attribute of the result. Decoding accepts either a bare
 * restarts value or a list of 4 elements read by position. The first invalid element ends it with
 * a Failure, so a partly filled strategy is never returned.
 */
#include "strategy_settings.h"

#include <cmath>
#include <string>

#include "decode.h"
#include "r_values.h"
#include "record_settings.h"
#include "unwind_protect.h"

namespace plexor {

Result<SearchStrategy, Failure> decode_strategy(SEXP strategy) {
    SearchStrategy decoded;
    // Anything but a list is taken as the restarts alone; the other fields keep their defaults.
    if (TYPEOF(strategy) != VECSXP) {
        auto restarts = decode_restarts(strategy);
        if (!restarts) return std::move(restarts).error();
        decoded.restarts = restarts.value();
        return decoded;
    }
    if (Rf_xlength(strategy) != 4)
        return Failure{"the search strategy must be a list of 4 elements"};
    auto restarts = decode_restarts(VECTOR_ELT(strategy, 0));
    if (!restarts) return std::move(restarts).error();
    decoded.restarts = restarts.value();
    auto stagnation = decode_double(VECTOR_ELT(strategy, 1));
    // NaN < 0 is false, so without the finiteness test a NaN would pass the range check.
    if (!stagnation || !std::isfinite(stagnation.value()) || stagnation.value() < 0)
        return Failure{"`stagnation` must be a finite number of at least 0"};
    decoded.stagnation = stagnation.value();
    auto polish = decode_string(VECTOR_ELT(strategy, 2));
    // A value that cannot be decoded falls through the comparisons to the same failure as an
    // unknown name.
    const std::string when = polish ? polish.value() : std::string();
    if (when == "none") {
        decoded.polish = PolishWhen::none;
    } else if (when == "end") {
        decoded.polish = PolishWhen::end;
    } else if (when == "each") {
        decoded.polish = PolishWhen::each;
    } else if (when == "both") {
        decoded.polish = PolishWhen::both;
    } else {
        return Failure{"`polish` must be one of \"none\", \"end\", \"each\", \"both\""};
    }
    auto evaluations = decode_int32(VECTOR_ELT(strategy, 3));
    if (!evaluations || evaluations.value() < 0)
        return Failure{"`polish_evaluations` must be a whole number of at least 0"};
    // Negative counts are already refused; the cast would turn them into huge ones.
    decoded.polish_evaluations = static_cast<std::size_t>(evaluations.value());
    return decoded;
}

void attach_polish_report(SEXP result, const PolishReport& report) {
    Held values = new_doubles({static_cast<double>(report.polishes),
                               static_cast<double>(report.evaluations), report.value_before,
                               report.value_after});
    // Both R calls can raise an R error, whose long jump across this frame would skip the
    // destructor of `values`.
    run_unwind_protected([&] {
        return Rf_setAttrib(result, Rf_install("polish"), values.get());
    });
}

}  // namespace plexor
