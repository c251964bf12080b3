// Runs a body of C++ work inside R handlers for "error" and "interrupt": the
// body's objective calls hold the jump of a condition that leaves R code (see
// held_jump.h), and once the body has returned, with every C++ object of it
// gone, the jump is continued and the condition caught here, or, when it
// goes further, held again.
#pragma once

#include <exception>

#include <Rinternals.h>

#include "plumbing/held_jump.h"
#include "plumbing/protection_registry.h"

namespace plexor {

namespace detail {

// Calls `body(data)`, then continues `jump` when it is held; returns the
// condition caught, or R_NilValue. `body` must not throw.
SEXP catch_conditions(void (*body)(void*) noexcept, void* data, HeldJump& jump);

}  // namespace detail

// `body` is called once; what it throws is rethrown here after R's handlers
// are gone. Returns the condition that left R code during the body, or
// R_NilValue. A jump to a target beyond the handlers (a handler or restart of
// plexor()'s caller) ends the body's work all the same: it stays held in
// `jump`, marked as escaped, for the routine to continue once it has
// reported the search.
template <class Body>
Held run_catching_conditions(HeldJump& jump, Body&& body) {
    struct Frame {
        Body* body;
        std::exception_ptr fault;
    };
    Frame frame{&body, nullptr};
    auto run = [](void* data) noexcept {
        auto* f = static_cast<Frame*>(data);
        try {
            (*f->body)();
        } catch (...) {
            f->fault = std::current_exception();
        }
    };
    Held caught(detail::catch_conditions(run, &frame, jump));
    if (frame.fault) std::rethrow_exception(frame.fault);
    return caught;
}

}  // namespace plexor
