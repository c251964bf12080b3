// Test-only routine for the nesting of the R API lock's holds on one thread,
// built with the package's own lock source by test-r-api-lock-nesting.R.
#include <atomic>
#include <chrono>
#include <thread>

#include <R.h>
#include <Rinternals.h>

#include "r_api_lock.h"

using plexor::RApiLock;

namespace {

// Whether another thread could take the lock within a short wait.
bool other_thread_gets_lock() {
    std::atomic<bool> acquired{false};
    std::thread other([&] {
        RApiLock lock;
        acquired = true;
    });
    for (int i = 0; i < 200 && !acquired; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const bool got_it = acquired;
    if (got_it) other.join(); else other.detach();
    return got_it;
}

// Whether this thread holds the lock, and whether another thread can take it.
void record(int* out) {
    out[0] = RApiLock::held_by_this_thread() ? 1 : 0;
    out[1] = other_thread_gets_lock() ? 1 : 0;
}

}  // namespace

extern "C" {

// One row per moment, c(held by this thread, another thread gets it): with an
// outer and an inner hold; after the inner hold has ended; after both have
// ended; and after a second round, which shows that the first left nothing
// behind.
SEXP probe_lock_nesting() {
    SEXP rows = Rf_protect(Rf_allocMatrix(INTSXP, 2, 4));
    int* out = INTEGER(rows);
    for (int round = 0; round < 2; ++round) {
        {
            RApiLock outer;
            {
                RApiLock inner;
                if (round == 0) record(out);
            }
            if (round == 0) record(out + 2);
        }
        record(out + 4 + 2 * round);
    }
    Rf_unprotect(1);
    return rows;
}

}  // extern "C"
