// Test-only routines that drive the bridge's facilities directly: the call
// gate, the R API lock, the protection registry and unwind protection. They
// are compiled from the package's own bridge sources into a separate library
// by test-bridge-facilities.R and are never part of the package.
#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include <R.h>
#include <Rinternals.h>

#include "plumbing/call_gate.h"
#include "plumbing/internal_fault.h"
#include "plumbing/protection_registry.h"
#include "plumbing/r_api_lock.h"
#include "plumbing/unwind_protect.h"

using namespace plexor;

namespace {

const char* const probe_fault_text = "User function panicked: plexor_minimize";

SEXP integers(std::initializer_list<int> values) {
    SEXP vector = Rf_allocVector(INTSXP, static_cast<R_xlen_t>(values.size()));
    int* out = INTEGER(vector);
    for (int value : values) *out++ = value;
    return vector;
}

// Whether another thread could take the lock within a short wait. A thread
// that could not is left waiting, and takes the lock once it is released, after
// this frame is gone: the flag it sets is shared, not on this stack.
bool other_thread_gets_lock() {
    auto acquired = std::make_shared<std::atomic<bool>>(false);
    std::thread other([acquired] {
        RApiLock lock;
        *acquired = true;
    });
    for (int i = 0; i < 200 && !*acquired; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool got_it = *acquired;
    if (got_it) other.join(); else other.detach();
    return got_it;
}

// Whether this thread holds the lock, and whether another thread can take it.
void record_lock_state(int* out) {
    out[0] = RApiLock::held_by_this_thread() ? 1 : 0;
    out[1] = other_thread_gets_lock() ? 1 : 0;
}

}  // namespace

extern "C" {

// Fails with `message` as a foreseen failure.
SEXP probe_fail_with(SEXP message) {
    return call_gate([&]() -> WorkOutcome { return Failure{CHAR(STRING_ELT(message, 0))}; },
                     probe_fault_text);
}

// Ends in an internal fault, with or without a text of its own.
SEXP probe_fault(SEXP with_text) {
    return call_gate([&]() -> WorkOutcome {
        if (LOGICAL(with_text)[0]) throw InternalFault("index out of range");
        throw InternalFault();
    }, probe_fault_text);
}

// Raises an R error inside run_unwind_protected while holding objects.
SEXP probe_r_error_in_unwind() {
    return call_gate([&]() -> WorkOutcome {
        Held kept(Rf_ScalarInteger(1));
        run_unwind_protected([] {
            Rf_error("an error inside R");
            return R_NilValue;
        });
        return Held(R_NilValue);
    }, probe_fault_text);
}

// c(live holds, lock held by this thread, another thread can take the lock).
SEXP probe_state() {
    return integers({static_cast<int>(ProtectionRegistry::instance().live_holds()),
                     RApiLock::held_by_this_thread() ? 1 : 0, other_thread_gets_lock() ? 1 : 0});
}

// While this thread holds the lock (twice, re-entrantly), another thread must
// wait; once released it may take it: c(other got it while held, after).
SEXP probe_lock_excludes_other_threads() {
    int while_held = 0;
    {
        RApiLock outer;
        RApiLock inner;
        while_held = other_thread_gets_lock() ? 1 : 0;
    }
    return integers({while_held, other_thread_gets_lock() ? 1 : 0});
}

// Holds a fresh object twice and releases the holds one by one, collecting
// garbage after each step: c(alive after one release, alive after both).
SEXP probe_counted_holds() {
    SEXP weak = R_NilValue;
    std::size_t after_one = 0;
    {
        // Only reference objects can be watched through a weak reference.
        Held first(R_MakeExternalPtr(nullptr, R_NilValue, R_NilValue));
        weak = R_MakeWeakRef(first.get(), R_NilValue, R_NilValue, FALSE);
        R_PreserveObject(weak);
        Held second(first.get());
        { Held released = std::move(first); }
        R_gc();
        after_one = R_WeakRefKey(weak) != R_NilValue;
    }
    R_gc();
    const bool after_both = R_WeakRefKey(weak) != R_NilValue;
    R_ReleaseObject(weak);
    return integers({static_cast<int>(after_one), after_both ? 1 : 0});
}

// Holds many objects at once, forcing the registry to grow, and checks that
// every one survives a collection: the number of survivors.
SEXP probe_many_holds(SEXP count) {
    const int n = INTEGER(count)[0];
    std::vector<Held> holds;
    for (int i = 0; i < n; ++i) {
        holds.emplace_back(Rf_ScalarInteger(i));
        R_gc();  // a collection at every step finds any object left unprotected
    }
    int intact = 0;
    for (int i = 0; i < n; ++i) intact += INTEGER(holds[static_cast<std::size_t>(i)].get())[0] == i;
    return Rf_ScalarInteger(intact);
}

// One column per moment, c(held by this thread, another thread gets it):
// with an outer and an inner hold; after the inner hold has ended; after both
// have ended; and after a second round, which shows that the first left
// nothing behind.
SEXP probe_lock_nesting() {
    SEXP rows = Rf_protect(Rf_allocMatrix(INTSXP, 2, 4));
    int* out = INTEGER(rows);
    for (int round = 0; round < 2; ++round) {
        {
            RApiLock outer;
            {
                RApiLock inner;
                if (round == 0) record_lock_state(out);
            }
            if (round == 0) record_lock_state(out + 2);
        }
        record_lock_state(out + 4 + 2 * round);
    }
    Rf_unprotect(1);
    return rows;
}

}  // extern "C"
