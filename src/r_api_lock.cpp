#include "r_api_lock.h"

#include <cstddef>
#include <mutex>

namespace plexor {

namespace {

std::mutex r_api_mutex;
// How many nested holds this thread has; only the outermost touches the mutex.
thread_local std::size_t hold_depth = 0;

}  // namespace

RApiLock::RApiLock() {
    if (hold_depth == 0) r_api_mutex.lock();
    ++hold_depth;
}

RApiLock::~RApiLock() {
    if (--hold_depth == 0) r_api_mutex.unlock();
}

bool RApiLock::held_by_this_thread() noexcept { return hold_depth > 0; }

}  // namespace plexor
