// Runs an R API call that may raise an R error, turning that error into the
// internal fault "R has thrown an error." instead of letting R jump over C++
// frames.
#pragma once

#include <exception>
#include <type_traits>

#include <Rinternals.h>

#include "plumbing/r_api_lock.h"

namespace plexor {

// The one place where the bridge calls into R and holds the jump of a
// condition that leaves the call: runs `body(data)` under R_UnwindProtect
// with `token`. Returns false with the body's value in `*value`, or true when
// an R condition (an error, an interrupt, a restart) left the body by a jump;
// R's unwinding then stops here, and R_ContinueUnwind(token) resumes it. The
// body must keep only trivially destructible locals. The caller holds the
// R API lock.
bool call_holding_jump(SEXP (*body)(void*), void* data, SEXP token, SEXP* value);

namespace detail {

// Calls `body(data)` under R_UnwindProtect; an R error inside it comes back
// out of this function as an InternalFault.
SEXP unwind_protect_body(SEXP (*body)(void*), void* data);

}  // namespace detail

// `call` returns a SEXP and must keep only trivially destructible locals: an
// R error leaves its frame by a jump, not by unwinding.
template <class Call>
SEXP run_unwind_protected(Call&& call) {
    using CallType = std::remove_reference_t<Call>;
    struct Frame {
        CallType* call;
        std::exception_ptr fault;
    };
    Frame frame{&call, nullptr};
    // A C++ exception must not cross R's frames either: it is parked in the
    // frame and rethrown once R_UnwindProtect has returned.
    SEXP (*body)(void*) = [](void* data) -> SEXP {
        auto* f = static_cast<Frame*>(data);
        try {
            return (*f->call)();
        } catch (...) {
            f->fault = std::current_exception();
            return R_NilValue;
        }
    };
    SEXP result = with_r_api_lock([&] { return detail::unwind_protect_body(body, &frame); });
    if (frame.fault) std::rethrow_exception(frame.fault);
    return result;
}

}  // namespace plexor
