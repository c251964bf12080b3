// Every routine runs behind the call gate: it returns the work's R object, or
// raises exactly one R error carrying the failure's own text.
#pragma once

#include <exception>
#include <string>

#include <Rinternals.h>

#include "core/algorithm/result.h"
#include "plumbing/internal_fault.h"
#include "plumbing/protection_registry.h"
#include "plumbing/raise_r_error.h"

namespace plexor {

// A foreseen failure of a routine's work: the text the R user reads.
struct Failure {
    std::string message;
};

// The work's hold on its result, or its failure.
using WorkOutcome = Result<Held, Failure>;

namespace detail {

// Runs the work. On a failure or fault the text is kept in the raised-message
// slot and nullptr comes back; every C++ object of the work is gone by then.
template <class Work>
SEXP run_work(Work& work, const char* fault_text) noexcept {
    try {
        WorkOutcome outcome = work();
        if (outcome.ok()) return outcome.value().get();  // released on return; R takes it from here
        keep_raised_message(outcome.error().message);
    } catch (const InternalFault& fault) {
        keep_raised_message(fault.has_message() ? fault.what() : fault_text);
    } catch (const std::exception& fault) {
        keep_raised_message(fault.what());
    } catch (...) {
        keep_raised_message(fault_text);
    }
    return nullptr;
}

}  // namespace detail

// `fault_text` is the message of an internal fault that has none of its own.
// The gate's own frame holds nothing that needs destroying, so the R error is
// raised only after the whole call has been unwound.
template <class Work>
SEXP call_gate(Work work, const char* fault_text) {
    SEXP result = detail::run_work(work, fault_text);
    if (result == nullptr) raise_kept_message();
    return result;
}

}  // namespace plexor
