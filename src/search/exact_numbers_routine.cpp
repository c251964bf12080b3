// Numbers written with 17 significant digits, read back exactly for R. R's
// own reader scales in long double and rounds twice where long double is no
// wider than double (ARM, valgrind), so a session's log read with scan()
// could give a point one unit in the last place away from the one written.
// The library's reader is the one its evaluation logs are read with.
#include <string_view>

#include "core/record/log_format.h"
#include "plumbing/call_gate.h"
#include "plumbing/r_values.h"
#include "search/search_service_routines.h"

namespace plexor {

namespace {

// One double per string; NA where the text is no number (or is NA).
WorkOutcome read_exact_numbers_work(SEXP text) {
    if (TYPEOF(text) != STRSXP) return Failure{"the numbers to read must be a character vector"};
    const R_xlen_t count = XLENGTH(text);
    Held numbers = new_vector(REALSXP, static_cast<std::size_t>(count));
    double* out = REAL(numbers.get());
    for (R_xlen_t i = 0; i < count; ++i) {
        const SEXP element = STRING_ELT(text, i);
        double value = 0.0;
        if (element == NA_STRING ||
            !parse_log_number(std::string_view(CHAR(element)), value) ||
            is_missing_value(value)) {
            value = NA_REAL;
        }
        out[i] = value;
    }
    return numbers;
}

}  // namespace

}  // namespace plexor

extern "C" SEXP wrap__read_exact_numbers(SEXP text) {
    return plexor::call_gate([&] { return plexor::read_exact_numbers_work(text); },
                             "User function panicked: read_exact_numbers");
}
