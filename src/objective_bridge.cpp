#include "objective_bridge.h"

#include <algorithm>
#include <limits>

#include "protection_registry.h"
#include "r_api_lock.h"
#include "unwind_protect.h"

namespace plexor {

namespace {

constexpr double failed = std::numeric_limits<double>::quiet_NaN();

SEXP x_symbol = nullptr;  // installed once; symbols are never collected

// `fun(x = <new double vector of length n>)`. Rf_cons and Rf_lcons protect
// their arguments while they allocate, so the chain needs no other protection.
SEXP new_objective_call(SEXP fun, std::size_t n) {
    return run_unwind_protected([&] {
        if (x_symbol == nullptr) x_symbol = Rf_install("x");
        SEXP arguments = Rf_cons(Rf_allocVector(REALSXP, static_cast<R_xlen_t>(n)), R_NilValue);
        SET_TAG(arguments, x_symbol);
        return Rf_lcons(fun, arguments);
    });
}

}  // namespace

double objective_value(SEXP value) noexcept {
    if (Rf_xlength(value) != 1) return failed;
    switch (TYPEOF(value)) {
        case REALSXP: {
            const double number = REAL(value)[0];
            return R_IsNA(number) ? failed : number;
        }
        case INTSXP: {
            const int number = INTEGER(value)[0];
            return number == NA_INTEGER ? failed : static_cast<double>(number);
        }
        default:
            return failed;
    }
}

double ObjectiveBridge::evaluate(const double* x, std::size_t n) noexcept {
    try {
        // Held for the whole evaluation, so an objective that calls back into
        // the library re-enters it on this thread without waiting.
        return with_r_api_lock([&] {
            Held call(new_objective_call(fun_, n));
            std::copy(x, x + n, REAL(CADR(call.get())));
            if (!Rf_isEnvironment(R_GlobalEnv)) return failed;

            // R_tryEval, not its silent form: R prints the objective's own
            // error before control comes back here.
            int error_occurred = 0;
            SEXP result = R_tryEval(call.get(), R_GlobalEnv, &error_occurred);
            if (error_occurred) return failed;
            Held value(result);
            return objective_value(value.get());
        });
    } catch (...) {
        return failed;
    }
}

}  // namespace plexor
