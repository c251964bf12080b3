// The jump of an R condition that left the user's code during a search (an
// error, an interrupt), held so that the search can end through its own
// return path; once the search's objects are gone the jump is continued.
#pragma once

#include <Rinternals.h>

#include "core/objective/objective.h"
#include "plumbing/protection_registry.h"
#include "plumbing/unwind_protect.h"

namespace plexor {

class HeldJump {
public:
    HeldJump() : token_(run_unwind_protected([] { return R_MakeUnwindCont(); })) {}

    SEXP token() const noexcept { return token_.get(); }
    bool held() const noexcept { return held_; }
    // A held jump is also a request to end the search, which the layers of
    // the objective see through stop().
    void hold() noexcept {
        held_ = true;
        stop_.requested = true;
    }
    StopFlag& stop() noexcept { return stop_; }

    // The held jump goes to a target beyond the search's own handlers: it is
    // held again in the token, for the routine to continue after its answer.
    void mark_escaped() noexcept { escaped_ = true; }
    bool escaped() const noexcept { return escaped_; }

    // Never returns. The caller's frame must own nothing that needs destroying.
    [[noreturn]] void continue_jump() const { R_ContinueUnwind(token_.get()); }

private:
    Held token_;
    bool held_ = false;
    bool escaped_ = false;
    StopFlag stop_;
};

}  // namespace plexor
