// The process-wide lock around the bridge's use of R's C API.
#pragma once

#include <utility>

namespace plexor {

// Re-entrant for the holding thread: an R objective evaluated under the lock
// may call back into the library on the same thread without waiting.
class RApiLock {
public:
    RApiLock();
    ~RApiLock();
    RApiLock(const RApiLock&) = delete;
    RApiLock& operator=(const RApiLock&) = delete;

    static bool held_by_this_thread() noexcept;

private:
    bool outermost_;  // this hold took the mutex and gives it back
};

// Runs `step` holding the lock; the lock is released however the step ends.
template <class Step>
decltype(auto) with_r_api_lock(Step&& step) {
    RApiLock lock;
    return std::forward<Step>(step)();
}

}  // namespace plexor
