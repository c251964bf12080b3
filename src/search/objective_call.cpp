#include "search/objective_call.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plumbing/objective_bridge.h"
#include "plumbing/r_api_lock.h"
#include "plumbing/unwind_protect.h"
#include "search/positional_call.h"

namespace plexor {

namespace {

constexpr double failed = std::numeric_limits<double>::quiet_NaN();

struct Evaluation {
    SEXP call;
    SEXP frame;
    SEXP names;
    SEXP unusable;  // list whose element 0 receives an unusable value
    const double* x;
    std::size_t n;
    double result;
};

// fn's value as a double, exactly as fn gave it; anything that is not one
// number fails.
double exact_objective_value(SEXP value) noexcept {
    if (Rf_xlength(value) != 1) return failed;
    return exact_number_at(value, 0);
}

// Runs under R_UnwindProtect; only trivially destructible locals, since a
// condition that leaves `fn` leaves this frame by a jump.
SEXP evaluate_body(void* data) {
    auto* evaluation = static_cast<Evaluation*>(data);
    SEXP point = Rf_allocVector(REALSXP, static_cast<R_xlen_t>(evaluation->n));
    std::copy(evaluation->x, evaluation->x + evaluation->n, REAL(point));
    SETCADR(evaluation->call, point);  // the held call keeps the vector reachable
    if (evaluation->names != R_NilValue) Rf_setAttrib(point, R_NamesSymbol, evaluation->names);
    SEXP value = Rf_protect(Rf_eval(evaluation->call, evaluation->frame));
    // Converted in the same context: reading an ALTREP value may run R code.
    // A factor's codes are no objective values.
    evaluation->result = Rf_isFactor(value) ? failed : exact_objective_value(value);
    if (!std::isfinite(evaluation->result)) keep_unusable(evaluation->unusable, value);
    Rf_unprotect(1);
    return R_NilValue;
}

}  // namespace

ObjectiveCall::ObjectiveCall(SEXP fn, SEXP frame, SEXP names, HeldJump& jump)
    : call_(new_positional_call(fn, frame)),
      unusable_(run_unwind_protected([] { return Rf_allocVector(VECSXP, 1); })),
      frame_(frame),
      names_(names),
      jump_(jump) {
    // Every point shares the one names vector; R copies it before any change.
    if (names_ != R_NilValue) with_r_api_lock([&] { MARK_NOT_MUTABLE(names_); });
}

double ObjectiveCall::operator()(const double* x, std::size_t n) noexcept {
    // After a stop request fn is not called again: a held jump must be
    // continued, not joined by another.
    if (jump_.stop().requested) return failed;
    try {
        return with_r_api_lock([&] {
            Evaluation evaluation{call_.get(), frame_, names_, unusable_.get(), x, n, failed};
            SEXP ignored = R_NilValue;
            if (call_holding_jump(&evaluate_body, &evaluation, jump_.token(), &ignored)) {
                jump_.hold();
                return failed;
            }
            return evaluation.result;
        });
    } catch (...) {
        return failed;
    }
}

SEXP ObjectiveCall::unusable_value() const noexcept {
    return VECTOR_ELT(unusable_.get(), 0);
}

}  // namespace plexor
