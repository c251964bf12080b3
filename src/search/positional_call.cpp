/*
 * Builds the call object through which fn is evaluated, reads single numbers out of its answer
 * without coercing the vector, and stores an unusable answer in a slot that the caller supplies.
 */
#include "search/positional_call.h"

#include <limits>

#include "plumbing/unwind_protect.h"

namespace plexor {

SEXP new_positional_call(SEXP fn, SEXP frame) {
    return run_unwind_protected([&] {
        SEXP dots = Rf_findVarInFrame3(frame, R_DotsSymbol, TRUE);
        const bool no_dots = dots == R_UnboundValue || dots == R_MissingArg || dots == R_NilValue;
        return no_dots ? Rf_lang2(fn, R_NilValue) : Rf_lang3(fn, R_NilValue, R_DotsSymbol);
    });
}

double exact_number_at(SEXP value, R_xlen_t i) noexcept {
    switch (TYPEOF(value)) {
        case REALSXP: return REAL_ELT(value, i);
        case INTSXP: {
            const int number = INTEGER_ELT(value, i);
            return number == NA_INTEGER ? NA_REAL : static_cast<double>(number);
        }
        default: return std::numeric_limits<double>::quiet_NaN();
    }
}

void keep_unusable(SEXP unusable, SEXP value) {
    // This allocation may run the garbage collector, so the caller must hold `value` and
    // `unusable`. Nothing allocates afterwards, so `kept` needs no protection.
    SEXP kept = Rf_allocVector(VECSXP, 1);
    SET_VECTOR_ELT(kept, 0, value);
    SET_VECTOR_ELT(unusable, 0, kept);
}

}  // namespace plexor
