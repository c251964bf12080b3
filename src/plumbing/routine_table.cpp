/*
 * Copies the rows into the form R expects, registers them, and turns a failure into a kept message
 * and a false result, which leaves the raising to the caller.
 */
#include "plumbing/routine_table.h"

#include <exception>
#include <vector>

#include <Rinternals.h>

#include "plumbing/raise_r_error.h"
#include "plumbing/unwind_protect.h"

namespace plexor {

bool register_routine_table(DllInfo* info, const RoutineEntry* entries, std::size_t count) noexcept {
    try {
        // R copies the names; the table lives only until registration is done.
        std::vector<R_CallMethodDef> table;
        table.reserve(count + 1);
        for (std::size_t i = 0; i < count; ++i) {
            table.push_back({entries[i].name, entries[i].routine, entries[i].arguments});
        }
        // R finds the end of the table by this row of nulls, which is why one more than count was
        // reserved.
        table.push_back({nullptr, nullptr, 0});

        // The vector is owned outside the body because an R error leaves the body by a jump, which
        // would skip its destructor.
        run_unwind_protected([&] {
            R_registerRoutines(info, nullptr, table.data(), nullptr, nullptr);
            R_useDynamicSymbols(info, FALSE);
            R_forceSymbols(info, FALSE);
            return R_NilValue;
        });
        return true;
    } catch (const std::exception& fault) {
        // The text is copied here, while the exception that owns it still exists.
        keep_raised_message(fault.what());
    } catch (...) {
        keep_raised_message("plexor could not register its routines");
    }
    return false;
}

}  // namespace plexor
