#include "r_callback.h"

#include <csetjmp>

#include "r_api_lock.h"
#include "unwind_protect.h"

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
    SETCADR(callback->call, R_NilValue);
    return callback->value;
}

void hold_jump(void* jump_buffer, Rboolean jump) {
    if (jump) std::longjmp(*static_cast<std::jmp_buf*>(jump_buffer), 1);
}

// True when a jump left the call. Kept apart so that setjmp's frame holds
// nothing but plain data.
bool callback_jumped(Callback* callback, SEXP token, SEXP* value) {
    std::jmp_buf jump_buffer;
    if (setjmp(jump_buffer)) return true;
    *value = R_UnwindProtect(&callback_body, callback, &hold_jump, &jump_buffer, token);
    return false;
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
            if (callback_jumped(&callback, jump_.token(), &value)) {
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
