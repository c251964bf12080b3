/*
 * Gathers what a search leaves behind when it stops and encodes it for R. capture takes the
 * counts, the best point and the failure details from the objective stack and the log; it does not
 * set `end`, `restarts` or `in_polish`, which the encoders also read. An early end gets a partial
 * result, which encode_search_answer can wrap together with its cause. A jump out of R code is
 * packed beside the answer first and resumed later by continue_escaped_jump.
 */
#include "search/search_ending.h"

#include <algorithm>
#include <string_view>
#include <utility>

#include "plumbing/encode_result.h"
#include "plumbing/r_values.h"

namespace plexor {

void SearchEnding::capture(const ObjectiveStack& stack, const EvaluationLogWriter* log) {
    const EvaluationWatch& watch = stack.watch();
    completed = watch.completed();
    has_best = watch.has_best();
    best_f = watch.best_f();
    best_x = watch.best_x();
    failed_evaluation = watch.failed_evaluation();
    failed_x = watch.failed_x();
    mismatch = stack.mismatch();
    nonfinite = stack.nonfinite();
    kept = stack.kept_rows();
    if (log && log->failed()) log_error = log->error();
}

Held encode_early_end(const SearchEnding& ending, std::vector<LoopRecord> history, std::size_t n,
                      bool with_restart) {
    PartialOutcome partial;
    // Without a usable evaluation the best point is n NAs rather than an empty vector, so its
    // length still matches the parameters.
    partial.best_x = ending.has_best ? ending.best_x : std::vector<double>(n, NA_REAL);
    partial.best_f = ending.has_best ? ending.best_f : NA_REAL;
    partial.evaluations = ending.completed;
    // Every search of a run with restarts has its own record 0.
    partial.loops = static_cast<std::size_t>(std::count_if(
        history.begin(), history.end(), [](const LoopRecord& r) { return r.loop_index > 0; }));
    partial.termination = early_termination(ending.end);
    // The history is moved only after the count above has read it. Two searches with records 0, 1,
    // 2 and 0, 1 give five records but three loops.
    partial.history = std::move(history);
    return encode_partial_result(std::move(partial), with_restart);
}

Held encode_search_answer(const SearchEnding& ending, SEXP result, SEXP condition, SEXP unusable,
                          bool keep_evaluations, std::size_t n) {
    // R fills a new list with NULL, so slots 2 to 6 stay NULL after a completed search, and slot 7
    // does when no evaluations are kept.
    Held list = new_vector(VECSXP, 11);
    set_list_element(list.get(), 0, new_string(search_end_name(ending.end)).get());
    set_list_element(list.get(), 1, result);
    if (ending.end != SearchEnd::completed) {
        // A replay mismatch takes precedence over a failed evaluation. With neither, the
        // evaluation after the last completed one is reported: 42 when 41 were completed.
        const std::size_t evaluation = ending.mismatch > 0            ? ending.mismatch
                                       : ending.failed_evaluation > 0 ? ending.failed_evaluation
                                                                      : ending.completed + 1;
        set_list_element(list.get(), 2, new_integer(static_cast<int>(evaluation)).get());
        const std::vector<double> x =
            ending.failed_x.empty() ? std::vector<double>(n, NA_REAL) : ending.failed_x;
        set_list_element(list.get(), 3, new_doubles(x).get());
        // fn's unusable value is reported only when no condition was caught, so the two never
        // appear together.
        if (condition == R_NilValue) set_list_element(list.get(), 4, unusable);
        set_list_element(list.get(), 5, condition);
        if (!ending.log_error.empty())
            set_list_element(list.get(), 6, new_string(ending.log_error).get());
    }
    if (keep_evaluations) set_list_element(list.get(), 7, new_doubles(ending.kept).get());
    set_list_element(list.get(), 8, new_integer(static_cast<int>(ending.nonfinite)).get());
    set_list_element(list.get(), 9, new_integer(static_cast<int>(ending.restarts)).get());
    set_list_element(list.get(), 10, new_logical(ending.in_polish).get());
    set_names(list.get(), {"ending", "result", "evaluation", "x", "value", "condition", "log_error",
                           "evaluations", "nonfinite", "restarts", "in_polish"});
    return list;
}

Held encode_escaped_answer(SEXP answer, SEXP token) {
    Held list = new_vector(VECSXP, 3);
    set_list_element(list.get(), 0, new_string("escaped").get());
    set_list_element(list.get(), 1, answer);
    set_list_element(list.get(), 2, token);
    set_names(list.get(), {"status", "answer", "jump"});
    return list;
}

SEXP continue_escaped_jump(SEXP answer, SEXP frame) {
    // An ordinary search answer has eleven elements and is returned unchanged here; only the
    // three-element list of encode_escaped_answer goes further.
    if (TYPEOF(answer) != VECSXP || XLENGTH(answer) != 3 || TYPEOF(frame) != ENVSXP) return answer;
    SEXP status = VECTOR_ELT(answer, 0);
    if (TYPEOF(status) != STRSXP || XLENGTH(status) != 1 ||
        std::string_view(CHAR(STRING_ELT(status, 0))) != "escaped")
        return answer;
    // Only R objects live here, so R may leave this frame by a jump.
    Rf_protect(answer);
    // Binding the answer in `frame` lets R code there find it after the jump, and keeps it and its
    // token reachable once the protection is dropped.
    Rf_defineVar(Rf_install(".plexor_escaped"), answer, frame);
    Rf_unprotect(1);
    // R_ContinueUnwind does not return, so no return statement follows.
    R_ContinueUnwind(VECTOR_ELT(answer, 2));
}

}  // namespace plexor
