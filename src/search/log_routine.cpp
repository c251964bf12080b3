// Reading an evaluation log for R: plexor_read_log() and the resumption of a
// search both take the exact doubles that the library wrote.
#include <algorithm>
#include <string>

#include "core/record/evaluation_log_reader.h"
#include "core/record/log_format.h"
#include "plumbing/call_gate.h"
#include "plumbing/decode.h"
#include "plumbing/r_values.h"
#include "search/search_service_routines.h"

namespace plexor {

namespace {

// list(comments, columns, values (a rows x columns matrix, the check left
// out), complete_bytes, last_check, torn, notes, trailing_notes, fault). The
// log is read as far as it is sound: `fault` (NULL when the whole log is)
// says which line stopped the reading; the R code decides whether the rows
// before it will do.
WorkOutcome read_log_work(SEXP path_argument) {
    Held path_hold(path_argument);
    auto path = decode_string(path_argument);
    if (!path) return Failure{path.error().message()};
    auto read = read_evaluation_log(path.value(), true);
    if (!read) return Failure{read.error()};
    const EvaluationLogContents& log = read.value();

    Held comments = new_vector(STRSXP, log.comment_lines.size());
    for (std::size_t i = 0; i < log.comment_lines.size(); ++i)
        set_string_element(comments.get(), i, log.comment_lines[i]);
    // R's matrices are column by column.
    Held values = new_matrix(log.rows, log.columns);
    double* out = REAL(values.get());
    for (std::size_t row = 0; row < log.rows; ++row)
        for (std::size_t column = 0; column < log.columns; ++column)
            out[column * log.rows + row] = log.values[row * log.columns + column];

    Held notes = new_vector(STRSXP, log.notes.size());
    for (std::size_t i = 0; i < log.notes.size(); ++i)
        set_string_element(notes.get(), i, log.notes[i]);

    Held list = new_vector(VECSXP, 9);
    set_list_element(list.get(), 0, comments.get());
    set_list_element(list.get(), 1, new_string(log.column_line).get());
    set_list_element(list.get(), 2, values.get());
    set_list_element(list.get(), 3, new_double(static_cast<double>(log.complete_bytes)).get());
    set_list_element(list.get(), 4, new_string(format_log_check(log.last_check)).get());
    set_list_element(list.get(), 5, new_logical(log.torn_tail ? 1 : 0).get());
    set_list_element(list.get(), 6, notes.get());
    set_list_element(list.get(), 7, new_integer(static_cast<int>(log.trailing_notes)).get());
    if (!log.fault.empty()) set_list_element(list.get(), 8, new_string(log.fault).get());
    set_names(list.get(), {"comments", "columns", "values", "complete_bytes", "last_check", "torn",
                           "notes", "trailing_notes", "fault"});
    return list;
}

}  // namespace

}  // namespace plexor

extern "C" SEXP wrap__read_evaluation_log(SEXP path) {
    return plexor::call_gate([&] { return plexor::read_log_work(path); },
                             "User function panicked: read_evaluation_log");
}
