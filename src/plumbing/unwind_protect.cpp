#include "plumbing/unwind_protect.h"

#include <csetjmp>

#include "plumbing/internal_fault.h"

namespace plexor {

namespace {

// R calls this while it unwinds past R_UnwindProtect. Jumping back into the
// frame of call_holding_jump ends R's unwinding there.
void jump_back(void* jump_buffer, Rboolean jump) {
    if (jump) std::longjmp(*static_cast<std::jmp_buf*>(jump_buffer), 1);
}

}  // namespace

// Kept apart so that setjmp's frame holds nothing but plain data.
bool call_holding_jump(SEXP (*body)(void*), void* data, SEXP token, SEXP* value) {
    std::jmp_buf jump_buffer;
    if (setjmp(jump_buffer)) return true;
    *value = R_UnwindProtect(body, data, &jump_back, &jump_buffer, token);
    return false;
}

}  // namespace plexor

namespace plexor::detail {

namespace {

const char* const r_error_text = "R has thrown an error.";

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

// An R error in the body continues as a C++ exception towards the call gate;
// R's own unwinding ends in call_holding_jump.
SEXP unwind_protect_body(SEXP (*body)(void*), void* data) {
    SEXP value = R_NilValue;
    if (call_holding_jump(body, data, continuation_token(), &value)) {
        throw InternalFault(r_error_text);
    }
    return value;
}

}  // namespace plexor::detail
