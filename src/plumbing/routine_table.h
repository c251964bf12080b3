// Registration of a shared object's `.Call` routines: both of the package's
// libraries register a table of their own this way.
#pragma once

#include <cstddef>

#include <R_ext/Rdynload.h>

namespace plexor {

// R stores every routine as DL_FUNC and calls it with its registered number
// of arguments. The detour through void (*)() is the generic function pointer
// type, which says the conversion is deliberate.
template <class Routine>
DL_FUNC entry_point(Routine* routine) {
    using GenericFunction = void (*)();
    return reinterpret_cast<DL_FUNC>(reinterpret_cast<GenericFunction>(routine));
}

// One row of a routine table; the name must outlive the registration.
struct RoutineEntry {
    const char* name;
    DL_FUNC routine;
    int arguments;
};

// Registers exactly `entries` as the library's `.Call` routines, forbids R to
// look up any other symbol, and lets R code name a routine by symbol or by
// string. Returns false with the text kept for raising when something failed;
// every C++ object is gone when it returns.
bool register_routine_table(DllInfo* info, const RoutineEntry* entries, std::size_t count) noexcept;

}  // namespace plexor
