// The objective as the core sees it: n coordinates in, one double out.
// A non-owning reference to any callable, so the per-evaluation path costs one
// indirect call and allocates nothing. The callable must outlive the search.
#pragma once

#include <cstddef>
#include <type_traits>
#include <utility>

namespace plexor {

class ObjectiveFn {
public:
    template <class F,
              class = std::enable_if_t<!std::is_same_v<std::decay_t<F>, ObjectiveFn>>>
    ObjectiveFn(F& callable) noexcept
        : target_(static_cast<void*>(&callable)), call_(&invoke<F>) {}

    // The coordinates are a read-only view, valid only during the call.
    double operator()(const double* x, std::size_t n) const { return call_(target_, x, n); }

private:
    template <class F>
    static double invoke(void* target, const double* x, std::size_t n) {
        return (*static_cast<F*>(target))(x, n);
    }

    void* target_;
    double (*call_)(void*, const double*, std::size_t);
};

// Set by a layer of the objective that must end the search (an interrupt,
// a failing R call, a log that cannot be written or does not match): it then
// returns NaN, and the layers above pass that NaN on untouched, so that the
// core ends the search at this evaluation.
struct StopFlag {
    bool requested = false;
};

}  // namespace plexor
