#include "unwind_protect.h"

#include <csetjmp>

#include "internal_fault.h"

namespace plexor::detail {

namespace {

const char* const r_error_text = "R has thrown an error.";

// R calls this while it unwinds past R_UnwindProtect. Jumping back into the
// frame of unwind_protect_body ends R's unwinding there; the error continues
// as a C++ exception towards the call gate.
void jump_back_on_error(void* jump_buffer, Rboolean jump) {
    if (jump) std::longjmp(*static_cast<std::jmp_buf*>(jump_buffer), 1);
}

void make_token(void* slot) {
    SEXP token = R_MakeUnwindCont();
    R_PreserveObject(token);
    *static_cast<SEXP*>(slot) = token;
}

// One token, made on first use and kept for the life of the process, so an
// unwind-protected call allocates nothing of its own. Nested calls may share
// it: each R_UnwindProtect reads it only after its own body has finished.
SEXP continuation_token() {
    static SEXP token = nullptr;
    if (token == nullptr && !R_ToplevelExec(&make_token, &token)) {
        throw InternalFault(r_error_text);
    }
    return token;
}

}  // namespace

SEXP unwind_protect_body(SEXP (*body)(void*), void* data) {
    SEXP token = continuation_token();
    std::jmp_buf jump_buffer;
    if (setjmp(jump_buffer)) throw InternalFault(r_error_text);
    return R_UnwindProtect(body, data, &jump_back_on_error, &jump_buffer, token);
}

}  // namespace plexor::detail
