#include "catch_conditions.h"

#include "internal_fault.h"
#include "r_values.h"
#include "unwind_protect.h"

namespace plexor {

namespace detail {

namespace {

struct Catching {
    void (*body)(void*) noexcept;
    void* data;
    HeldJump* jump;
    SEXP caught;  // a one-element list
    bool ran;
};

// Only plain data lives in this frame: the held jump leaves it by a jump.
SEXP catching_body(void* data) {
    auto* catching = static_cast<Catching*>(data);
    catching->body(catching->data);
    catching->ran = true;
    if (catching->jump->held()) catching->jump->continue_jump();
    return R_NilValue;
}

SEXP keep_condition(SEXP condition, void* data) {
    auto* catching = static_cast<Catching*>(data);
    SET_VECTOR_ELT(catching->caught, 0, condition);
    return R_NilValue;
}

}  // namespace

SEXP catch_conditions(void (*body)(void*) noexcept, void* data, HeldJump& jump) {
    Held classes = new_vector(STRSXP, 2);
    Held caught = new_vector(VECSXP, 1);
    run_unwind_protected([&] {
        SET_STRING_ELT(classes.get(), 0, Rf_mkChar("error"));
        SET_STRING_ELT(classes.get(), 1, Rf_mkChar("interrupt"));
        return R_NilValue;
    });
    Catching catching{body, data, &jump, caught.get(), false};
    try {
        run_unwind_protected([&] {
            return R_tryCatch(&catching_body, &catching, classes.get(), &keep_condition, &catching,
                              nullptr, nullptr);
        });
    } catch (const InternalFault&) {
        // The jump went past the handlers: the work ended all the same, as a
        // failure without a condition.
        if (!catching.ran || !jump.held()) throw;
    }
    return VECTOR_ELT(caught.get(), 0);
}

}  // namespace detail

}  // namespace plexor
