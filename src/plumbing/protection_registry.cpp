/*
 * Keeps R objects reachable by storing them in one R list, and gives each place back when its
 * owner goes. The free slots form a chain through a vector that runs parallel to the list: hold
 * takes the head, release puts its slot back as the head, and both do so under the R API lock.
 * Held owns one such slot and passes it on when moved, so the slot is released once.
 */
#include "plumbing/protection_registry.h"

#include <algorithm>

#include "plumbing/r_api_lock.h"
#include "plumbing/unwind_protect.h"

namespace plexor {

namespace {

constexpr std::size_t initial_capacity = 64;

}  // namespace

ProtectionRegistry& ProtectionRegistry::instance() {
    static ProtectionRegistry registry;
    return registry;
}

ProtectionRegistry::Slot ProtectionRegistry::hold(SEXP object) {
    return with_r_api_lock([&] {
        // The chain ends at an index equal to the number of slots, so an empty registry (0 == 0)
        // and a full one of 64 (64 == 64) both grow here.
        if (first_free_ == next_free_.size()) grow(object);
        const Slot slot = first_free_;
        first_free_ = next_free_[slot];
        SET_VECTOR_ELT(store_, static_cast<R_xlen_t>(slot), object);
        ++live_holds_;
        return slot;
    });
}

void ProtectionRegistry::release(Slot slot) noexcept {
    RApiLock lock;
    SET_VECTOR_ELT(store_, static_cast<R_xlen_t>(slot), R_NilValue);
    // The last slot released is the first reused: with the head at 5, releasing slot 2 stores 5 in
    // next_free_[2] and makes 2 the head.
    next_free_[slot] = first_free_;
    first_free_ = slot;
    --live_holds_;
}

void ProtectionRegistry::grow(SEXP incoming) {
    const std::size_t old_capacity = next_free_.size();
    const std::size_t new_capacity = std::max(initial_capacity, 2 * old_capacity);
    next_free_.reserve(new_capacity);  // the only C++ allocation; fails before R is touched

    SEXP old_store = store_;
    SEXP new_store = run_unwind_protected([&] {
        // The object about to be held is not yet reachable from the store.
        Rf_protect(incoming);
        SEXP store = Rf_protect(Rf_allocVector(VECSXP, static_cast<R_xlen_t>(new_capacity)));
        for (std::size_t i = 0; i < old_capacity; ++i) {
            SET_VECTOR_ELT(store, static_cast<R_xlen_t>(i),
                           VECTOR_ELT(old_store, static_cast<R_xlen_t>(i)));
        }
        // Preserved before the protections are dropped, so the new list is reachable throughout.
        // An R error up to here leaves the old store and chain in use.
        R_PreserveObject(store);
        Rf_unprotect(2);
        return store;
    });
    if (old_store != nullptr) R_ReleaseObject(old_store);
    store_ = new_store;

    // All new slots are free; chain them in front of the (empty) old chain.
    for (std::size_t slot = old_capacity; slot < new_capacity; ++slot) {
        // Growing from 64 to 128 links 64 to 65 and so on, with 127 pointing to 128, the new end.
        // The earlier reserve keeps push_back from allocating, so it cannot fail after the store
        // was replaced.
        next_free_.push_back(slot + 1);
    }
    first_free_ = old_capacity;
}

Held::Held(SEXP object) : object_(object) {
    if (object != R_NilValue) slot_ = ProtectionRegistry::instance().hold(object);
}

Held::Held(Held&& other) noexcept : object_(other.object_), slot_(other.slot_) {
    other.object_ = R_NilValue;
    other.slot_ = no_slot;
}

Held& Held::operator=(Held&& other) noexcept {
    if (this != &other) {
        reset();
        object_ = other.object_;
        slot_ = other.slot_;
        other.object_ = R_NilValue;
        other.slot_ = no_slot;
    }
    return *this;
}

void Held::reset() noexcept {
    if (slot_ != no_slot) ProtectionRegistry::instance().release(slot_);
    object_ = R_NilValue;
    slot_ = no_slot;
}

}  // namespace plexor
