/*
 * Builds the R list for a search, whether it finished or was ended early. Both public paths unpack
 * their outcome into one shared builder, so the two lists have the same shape. The loop records
 * are turned from a vector of structs into a list of columns, which becomes the last element. New
 * R objects stay in a Held until they are placed in a list that is itself held, and names are set
 * after the elements are filled.
 */
#include "plumbing/encode_result.h"

#include <algorithm>
#include <vector>

#include "plumbing/r_values.h"

namespace plexor {

namespace {

// Counts cannot exceed the 32-bit range: each is bounded by a budget or a
// number of complexes that arrived as an R integer.
int r_count(std::size_t count) { return static_cast<int>(count); }

// `field` is a pointer to a member of LoopRecord, so one loop serves every count column. The
// vector has one slot per record, which keeps `out` within bounds; no records give a zero-length
// column.
template <class Field>
Held integer_column(const std::vector<LoopRecord>& history, Field field) {
    Held column = new_vector(INTSXP, history.size());
    int* out = INTEGER(column.get());
    for (const LoopRecord& record : history) *out++ = r_count(record.*field);
    return column;
}

template <class Field>
Held double_column(const std::vector<LoopRecord>& history, Field field) {
    Held column = new_vector(REALSXP, history.size());
    double* out = REAL(column.get());
    for (const LoopRecord& record : history) *out++ = record.*field;
    return column;
}

// A list column, because each record's point is a whole vector: three records in two dimensions
// give three vectors of length 2.
Held best_x_column(const std::vector<LoopRecord>& history) {
    Held column = new_vector(VECSXP, history.size());
    for (std::size_t i = 0; i < history.size(); ++i) {
        // The temporary Held lasts until the end of this statement, so the new vector is protected
        // until the list refers to it.
        set_list_element(column.get(), i, new_doubles(history[i].best_x).get());
    }
    return column;
}

// Slot numbers, list length and names must agree. Adding a column means changing the length here
// and both name lists, and shifting kHistoryLoopColumns if it goes before best_x.
Held encode_history(const std::vector<LoopRecord>& history, bool with_restart) {
    Held columns = new_vector(VECSXP, with_restart ? 8 : 7);
    set_list_element(columns.get(), 0, integer_column(history, &LoopRecord::loop_index).get());
    set_list_element(columns.get(), 1, integer_column(history, &LoopRecord::evaluations).get());
    set_list_element(columns.get(), 2, integer_column(history, &LoopRecord::complexes).get());
    set_list_element(columns.get(), 3, double_column(history, &LoopRecord::best_f).get());
    set_list_element(columns.get(), 4, double_column(history, &LoopRecord::worst_f).get());
    set_list_element(columns.get(), 5, double_column(history, &LoopRecord::geometric_range).get());
    // The constant is 6, the slot just after the six figures in slots 0 to 5.
    set_list_element(columns.get(), kHistoryLoopColumns, best_x_column(history).get());
    if (!with_restart) {
        set_names(columns.get(), {"loop_index", "evaluations", "complexes", "best_f", "worst_f",
                                  "geometric_range", "best_x"});
        return columns;
    }
    // Placed last, so the first seven columns keep their positions with or without it.
    set_list_element(columns.get(), 7, integer_column(history, &LoopRecord::restart).get());
    set_names(columns.get(), {"loop_index", "evaluations", "complexes", "best_f", "worst_f",
                              "geometric_range", "best_x", "restart"});
    return columns;
}

// Takes loose fields because the two outcome types differ: one carries its termination as a value
// to be named, the other as ready text.
Held encode_fields(const std::vector<double>& best_x, double best_f, std::size_t evaluations,
                   std::size_t loops, const char* termination,
                   const std::vector<LoopRecord>& history, bool with_restart) {
    Held result = new_vector(VECSXP, 6);
    set_list_element(result.get(), 0, new_doubles(best_x).get());
    set_list_element(result.get(), 1, new_double(best_f).get());
    // The evaluation count appears under the R name `counts`, and the loop count below under
    // `iterations`.
    set_list_element(result.get(), 2, new_integer(r_count(evaluations)).get());
    set_list_element(result.get(), 3, new_integer(r_count(loops)).get());
    set_list_element(result.get(), 4, new_string(termination).get());
    set_list_element(result.get(), 5, encode_history(history, with_restart).get());
    set_names(result.get(), {"par", "value", "counts", "iterations", "termination", "history"});
    return result;
}

}  // namespace

// Without the flag the history has seven columns.
Held encode_result(MinimizeOutcome outcome) { return encode_result(std::move(outcome), false); }

Held encode_result(MinimizeOutcome outcome, bool with_restart) {
    return encode_fields(outcome.best_x, outcome.best_f, outcome.evaluations, outcome.loops,
                         termination_name(outcome.termination), outcome.history, with_restart);
}

// An empty history still yields all its columns, each of length zero, so R code can read them by
// name as usual.
Held encode_partial_result(PartialOutcome outcome, bool with_restart) {
    return encode_fields(outcome.best_x, outcome.best_f, outcome.evaluations, outcome.loops,
                         outcome.termination, outcome.history, with_restart);
}

}  // namespace plexor
