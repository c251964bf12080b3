#include "search/batch_call.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plumbing/r_api_lock.h"
#include "plumbing/unwind_protect.h"
#include "search/batch_matrix.h"
#include "search/positional_call.h"
#include "search/objective_stack.h"

namespace plexor {

namespace {

constexpr double failed = std::numeric_limits<double>::quiet_NaN();

struct Batch {
    SEXP call;
    SEXP frame;
    SEXP names;
    SEXP unusable;
    SEXP matrices;
    const double* const* points;
    std::size_t count;
    std::size_t n;
    double* values;
};

// Runs under R_UnwindProtect; only trivially destructible locals.
SEXP batch_body(void* data) {
    auto* batch = static_cast<Batch*>(data);
    const std::size_t rows = batch->count;
    // The last call's x is let go first: a matrix that the call still held
    // would never be free to fill again.
    SETCADR(batch->call, R_NilValue);
    SEXP x = Rf_protect(batch_matrix(batch->matrices, rows, batch->n, batch->names));
    // Column by column, so that the matrix is written in its own order.
    double* cell = REAL(x);
    for (std::size_t column = 0; column < batch->n; ++column)
        for (std::size_t row = 0; row < rows; ++row) *cell++ = batch->points[row][column];
    SETCADR(batch->call, x);
    Rf_unprotect(1);
    SEXP value = Rf_protect(Rf_eval(batch->call, batch->frame));
    SETCADR(batch->call, R_NilValue);
    const bool numbers = (TYPEOF(value) == REALSXP || TYPEOF(value) == INTSXP ||
                          (TYPEOF(value) == LGLSXP && rows > 0)) &&
                         !Rf_isFactor(value) &&
                         static_cast<std::size_t>(Rf_xlength(value)) == rows;
    if (TYPEOF(value) == LGLSXP && numbers) {
        // Only NA is a logical that stands for a value.
        for (std::size_t i = 0; i < rows; ++i)
            if (LOGICAL_ELT(value, static_cast<R_xlen_t>(i)) != NA_LOGICAL) {
                keep_unusable(batch->unusable, value);
                std::fill(batch->values, batch->values + rows, failed);
                Rf_unprotect(1);
                return R_NilValue;
            }
    }
    if (!numbers) {
        keep_unusable(batch->unusable, value);
        std::fill(batch->values, batch->values + rows, failed);
        Rf_unprotect(1);
        return R_NilValue;
    }
    bool kept = false;
    for (std::size_t i = 0; i < rows; ++i) {
        // A logical answer here is all NA.
        const double f = TYPEOF(value) == LGLSXP ? NA_REAL
                                                 : exact_number_at(value, static_cast<R_xlen_t>(i));
        batch->values[i] = f;
        // The first one is where the search will stop, unless as the worst.
        if (!kept && !std::isfinite(f)) {
            keep_unusable(batch->unusable, Rf_ScalarReal(f));
            kept = true;
        }
    }
    Rf_unprotect(1);
    return R_NilValue;
}

}  // namespace

BatchCall::BatchCall(SEXP fn, SEXP frame, SEXP names, HeldJump& jump)
    : call_(new_positional_call(fn, frame)),
      unusable_(run_unwind_protected([] { return Rf_allocVector(VECSXP, 1); })),
      matrices_(run_unwind_protected([] { return Rf_allocVector(VECSXP, 2); })),
      frame_(frame),
      names_(names),
      jump_(jump) {
    if (names_ != R_NilValue) with_r_api_lock([&] { MARK_NOT_MUTABLE(names_); });
}

void BatchCall::fetch(const double* const* points, std::size_t count, std::size_t n,
                      double* values) {
    std::fill(values, values + count, failed);
    if (jump_.stop().requested || count == 0) return;
    try {
        with_r_api_lock([&] {
            Batch batch{call_.get(), frame_, names_, unusable_.get(), matrices_.get(),
                        points, count, n, values};
            SEXP ignored = R_NilValue;
            if (call_holding_jump(&batch_body, &batch, jump_.token(), &ignored)) {
                jump_.hold();
                std::fill(values, values + count, failed);
            }
        });
    } catch (...) {
        std::fill(values, values + count, failed);
    }
}

std::size_t BatchCall::answered_above() const {
    return stack_ ? stack_->replay_left() : 0;
}

SEXP BatchCall::unusable_value() const noexcept { return VECTOR_ELT(unusable_.get(), 0); }

}  // namespace plexor
