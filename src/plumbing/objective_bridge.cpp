#include "plumbing/objective_bridge.h"

#include <algorithm>
#include <limits>

#include "plumbing/r_api_lock.h"
#include "plumbing/unwind_protect.h"

namespace plexor {

namespace {

constexpr double failed = std::numeric_limits<double>::quiet_NaN();

// `fun(x = NULL)`; Rf_lang2 protects its arguments while it allocates.
SEXP new_objective_call(SEXP fun) {
    return run_unwind_protected([&] {
        SEXP call = Rf_lang2(fun, R_NilValue);
        SET_TAG(CDR(call), Rf_install("x"));
        return call;
    });
}

struct Evaluation {
    SEXP call;
    const double* x;
    std::size_t n;
    double result;
};

// Runs inside R_ToplevelExec, exactly as R_tryEval runs its evaluation: an R
// error, or an allocation failure of the argument vector, is printed by R and
// ends here with the top level's jump. Only trivially destructible locals
// live in this frame.
void evaluate_at_top_level(void* data) {
    auto* evaluation = static_cast<Evaluation*>(data);
    SEXP point = Rf_allocVector(REALSXP, static_cast<R_xlen_t>(evaluation->n));
    std::copy(evaluation->x, evaluation->x + evaluation->n, REAL(point));
    SETCADR(evaluation->call, point);  // the held call keeps the vector reachable
    // Converted here, inside the same context: reading an ALTREP value may run
    // R code of its class, and an error there must end like any other.
    SEXP value = Rf_protect(Rf_eval(evaluation->call, R_GlobalEnv));
    evaluation->result = objective_value(value);
    Rf_unprotect(1);
}

}  // namespace

ObjectiveBridge::ObjectiveBridge(SEXP fun) : call_(new_objective_call(fun)) {}

double objective_value(SEXP value) noexcept {
    if (Rf_xlength(value) != 1) return failed;
    switch (TYPEOF(value)) {
        case REALSXP: {
            const double number = REAL_ELT(value, 0);
            return R_IsNA(number) ? failed : number;
        }
        case INTSXP: {
            const int number = INTEGER_ELT(value, 0);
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
            if (!Rf_isEnvironment(R_GlobalEnv)) return failed;
            Evaluation evaluation{call_.get(), x, n, failed};
            // Not the silent form: R prints the objective's own error before
            // control comes back here.
            if (!R_ToplevelExec(&evaluate_at_top_level, &evaluation)) return failed;
            return evaluation.result;
        });
    } catch (...) {
        return failed;
    }
}

}  // namespace plexor
