/*
 * Calls an R function with one argument through a call object that is built once and reused. A
 * jump out of the function is kept in the HeldJump that the caller supplies, and while one is
 * held, further calls return empty without reaching R. A result comes back already held.
 */
#include "plumbing/r_callback.h"

#include "plumbing/r_api_lock.h"
#include "plumbing/unwind_protect.h"

namespace plexor {

namespace {

struct Callback {
    SEXP call;
    SEXP argument;
    SEXP value;
};

// Runs under R_UnwindProtect; only trivially destructible locals.
SEXP callback_body(void* data) {
    auto* callback = static_cast<Callback*>(data);
    SETCADR(callback->call, callback->argument);
    callback->value = Rf_eval(callback->call, R_GlobalEnv);
    // Keeps the long-lived call from holding on to the argument. A jump out of Rf_eval skips this
    // step, and the argument then stays in the call.
    SETCADR(callback->call, R_NilValue);
    return callback->value;
}

}  // namespace

RCallback::RCallback(SEXP fn, HeldJump& jump)
    : call_(run_unwind_protected([&] { return Rf_lang2(fn, R_NilValue); })), jump_(jump) {}

std::optional<Held> RCallback::operator()(SEXP argument) noexcept {
    if (jump_.held()) return std::nullopt;
    try {
        return with_r_api_lock([&]() -> std::optional<Held> {
            Callback callback{call_.get(), argument, R_NilValue};
            SEXP value = R_NilValue;
            if (call_holding_jump(&callback_body, &callback, jump_.token(), &value)) {
                jump_.hold();
                return std::nullopt;
            }
            // Held before anything else can allocate.
            return Held(value);
        });
    } catch (...) {
        return std::nullopt;
    }
}

}  // namespace plexor
