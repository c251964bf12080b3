#include "plumbing/catch_conditions.h"

#include "plumbing/internal_fault.h"
#include "plumbing/r_values.h"
#include "plumbing/unwind_protect.h"

namespace plexor {

namespace detail {

namespace {

struct Catching {
    void (*body)(void*) noexcept;
    void* data;
    HeldJump* jump;
    SEXP caught;   // a one-element list
    SEXP classes;  // the classes caught here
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

SEXP try_catch_body(void* data) {
    auto* catching = static_cast<Catching*>(data);
    return R_tryCatch(&catching_body, catching, catching->classes, &keep_condition, catching,
                      nullptr, nullptr);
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
    Catching catching{body, data, &jump, caught.get(), classes.get(), false};
    // A jump that goes past the handlers is held in the jump's token again,
    // now outside the body's objects.
    const bool escaped = with_r_api_lock([&] {
        SEXP ignored = R_NilValue;
        return call_holding_jump(&try_catch_body, &catching, jump.token(), &ignored);
    });
    if (escaped) {
        // A jump to a handler or restart beyond the search (a warning handler
        // of the caller, a restart it invoked) is continued by the routine
        // once the search has been reported; anything else is a fault here.
        if (!catching.ran || !jump.held()) throw InternalFault("R has thrown an error.");
        jump.mark_escaped();
        return R_NilValue;
    }
    return VECTOR_ELT(caught.get(), 0);
}

}  // namespace detail

}  // namespace plexor
