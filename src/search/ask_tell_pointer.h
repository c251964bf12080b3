// The session that an R external pointer holds, for the routines that drive
// it: refused when it was closed, or when this process is a fork of the one
// that opened it.
#pragma once

#include <Rinternals.h>

#include "core/algorithm/result.h"
#include "plumbing/call_gate.h"
#include "search/ask_tell_session.h"

namespace plexor {

inline Result<AskTellSession*, Failure> session_of(SEXP pointer) {
    if (TYPEOF(pointer) != EXTPTRSXP) return Failure{"`session` must be a plexor session"};
    auto* session = static_cast<AskTellSession*>(R_ExternalPtrAddr(pointer));
    if (!session) return Failure{"the plexor session was closed"};
    if (!session->owned_here())
        return Failure{"a plexor session is driven only by the R process that opened it, not by a "
                       "forked one (parallel::mcparallel(), a FORK cluster); re-open it there "
                       "from its log with plexor_session()"};
    return session;
}

}  // namespace plexor
