/*
 * Builds the optional parameter space from the fields of an R argument list. parameter_space_of()
 * has three outcomes: a space, none where the bounds are plain or the mapping would be the
 * identity, and a refusal from ParameterSpace::make(). Malformed fields are told apart through a
 * separate out parameter, which comes with an empty result. decode_parameter_space() folds both
 * kinds of error into one Failure.
 */
#include "search/parameter_space_arguments.h"

#include <cstring>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

namespace plexor {

namespace {

bool per_parameter(SEXP value, SEXPTYPE type, R_xlen_t n) {
    return value == R_NilValue || (TYPEOF(value) == type && Rf_xlength(value) == n);
}

}  // namespace

Result<std::optional<ParameterSpace>, ParameterRefusal> parameter_space_of(const NamedList& list,
                                                                           Failure& malformed) {
    const SEXP lower = list.get_or_null("lower");
    const SEXP upper = list.get_or_null("upper");
    const SEXP fixed = list.get_or_null("fixed");
    const SEXP transform = list.get_or_null("transform");
    const SEXP integer = list.get_or_null("integer");
    std::optional<ParameterSpace> none;
    // Bounds of the wrong type, of unequal lengths or empty give no space and leave `malformed`
    // untouched, so decoding succeeds here without a space.
    if (TYPEOF(lower) != REALSXP || TYPEOF(upper) != REALSXP ||
        Rf_xlength(lower) != Rf_xlength(upper) || Rf_xlength(lower) == 0)
        return none;
    const R_xlen_t n = Rf_xlength(lower);
    if (!per_parameter(fixed, REALSXP, n) || !per_parameter(transform, STRSXP, n) ||
        !per_parameter(integer, LGLSXP, n)) {
        malformed = Failure{"`fixed`, `transform` and `integer` must be NULL or one value per parameter"};
        return none;
    }
    // `check`: every rule is tested, also for plain bounds.
    const SEXP check = list.get_or_null("check");
    const bool checking = TYPEOF(check) == LGLSXP && Rf_xlength(check) == 1 && LOGICAL(check)[0] == TRUE;
    // True while nothing asks for a mapping. A NaN bound fails both comparisons in the loop's
    // early return, so it is left to the minimiser like reversed bounds.
    bool plain = fixed == R_NilValue && transform == R_NilValue && integer == R_NilValue;
    std::vector<ParameterDescription> parameters(static_cast<std::size_t>(n));
    for (R_xlen_t k = 0; k < n; ++k) {
        ParameterDescription& p = parameters[static_cast<std::size_t>(k)];
        p.lower = REAL(lower)[k];
        p.upper = REAL(upper)[k];
        // Bounds the minimiser refuses are its to refuse, in its words.
        if (plain && !checking && !(p.lower < p.upper) && p.lower != p.upper) return none;
        // Equal bounds, say 2 and 2, need a space even with no other field given.
        if (p.lower == p.upper) plain = false;
        // NaN stands for a parameter that is not fixed; an NA in `fixed` is a NaN as well.
        p.fixed = fixed == R_NilValue ? std::numeric_limits<double>::quiet_NaN() : REAL(fixed)[k];
        if (transform != R_NilValue) {
            const char* name = CHAR(STRING_ELT(transform, k));
            // The position of the name becomes the enum value, so kTransformNames must keep the
            // order of ParameterScale: a match at index 1 gives the scale whose value is 1.
            std::size_t scale = 0;
            while (scale < std::size(kTransformNames) && std::strcmp(name, kTransformNames[scale]) != 0)
                ++scale;
            if (scale == std::size(kTransformNames)) {
                malformed = Failure{std::string("unknown transform \"") + name + "\""};
                return none;
            }
            p.scale = static_cast<ParameterScale>(scale);
        }
        // An NA is not TRUE and so leaves the parameter continuous.
        if (integer != R_NilValue) p.integer = LOGICAL(integer)[k] == TRUE;
    }
    if (plain && !checking) return none;
    auto space = ParameterSpace::make(parameters);
    if (!space) return std::move(space).error();
    if (space.value().identity()) return none;
    return std::optional<ParameterSpace>(std::move(space).value());
}

Result<std::optional<ParameterSpace>, Failure> decode_parameter_space(const NamedList& list) {
    Failure malformed{""};
    auto space = parameter_space_of(list, malformed);
    // This test must come first, since a malformed list also returns a successful, empty `space`;
    // an empty message means that nothing was malformed.
    if (!malformed.message.empty()) return malformed;
    if (!space) return Failure{space.error().message()};
    return std::move(space).value();
}

}  // namespace plexor
