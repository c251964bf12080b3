// Keeps the R objects that the bridge holds reachable for R's garbage
// collector, and `Held`, the owner of one such hold.
#pragma once

#include <cstddef>
#include <vector>

#include <Rinternals.h>

namespace plexor {

// Every hold takes its own slot of one R list that is kept alive for the life
// of the process, so an object held twice stays protected until both holds
// are released. Free slots are chained, so hold and release are O(1) and
// allocate nothing once the list is large enough; it grows by doubling.
class ProtectionRegistry {
public:
    using Slot = std::size_t;

    static ProtectionRegistry& instance();

    Slot hold(SEXP object);
    void release(Slot slot) noexcept;

    // Holds not yet released.
    std::size_t live_holds() const noexcept { return live_holds_; }

private:
    ProtectionRegistry() = default;
    void grow(SEXP incoming);

    SEXP store_ = nullptr;                 // VECSXP kept by R_PreserveObject
    std::vector<Slot> next_free_;          // chain of free slots through the store
    Slot first_free_ = 0;                  // == capacity when none is free
    std::size_t live_holds_ = 0;
};

// One hold of one R object, released when the owner goes. R_NilValue needs no
// protection and takes no slot.
class Held {
public:
    Held() noexcept = default;
    explicit Held(SEXP object);
    ~Held() { reset(); }

    Held(Held&& other) noexcept;
    Held& operator=(Held&& other) noexcept;
    Held(const Held&) = delete;
    Held& operator=(const Held&) = delete;

    SEXP get() const noexcept { return object_; }

private:
    void reset() noexcept;

    static constexpr ProtectionRegistry::Slot no_slot = static_cast<ProtectionRegistry::Slot>(-1);

    SEXP object_ = R_NilValue;
    ProtectionRegistry::Slot slot_ = no_slot;
};

}  // namespace plexor
