#include "plumbing/r_api_lock.h"

#include <atomic>
#include <mutex>
#include <thread>

namespace plexor {

namespace {

std::mutex r_api_mutex;
// The thread holding the mutex, or no thread. Only the holder stores its own
// id here and clears it before unlocking, so a thread reads its own id only
// while it holds the lock. Kept instead of a thread_local hold count: in a
// shared library every thread_local access is a call into the dynamic loader,
// which cost more than the mutex itself on the per-evaluation path.
std::atomic<std::thread::id> holder{};

bool held_by(std::thread::id thread) noexcept {
    return holder.load(std::memory_order_relaxed) == thread;
}

}  // namespace

RApiLock::RApiLock() {
    const std::thread::id self = std::this_thread::get_id();
    outermost_ = !held_by(self);
    if (!outermost_) return;
    r_api_mutex.lock();
    holder.store(self, std::memory_order_relaxed);
}

RApiLock::~RApiLock() {
    if (!outermost_) return;
    holder.store(std::thread::id{}, std::memory_order_relaxed);
    r_api_mutex.unlock();
}

bool RApiLock::held_by_this_thread() noexcept { return held_by(std::this_thread::get_id()); }

}  // namespace plexor
