// How a search of plexor() ended, as its routine reports it to R: what the
// objective stack saw, copied out before it goes, and the answer list.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include <Rinternals.h>

#include "core/record/evaluation_log.h"
#include "core/algorithm/outcome.h"
#include "plumbing/protection_registry.h"
#include "search/objective_stack.h"
#include "search/search_end.h"

namespace plexor {

struct SearchEnding {
    SearchEnd end = SearchEnd::running;
    std::size_t restarts = 0;   // restarts begun, the failing one included
    std::size_t completed = 0;  // evaluations whose value the search used
    bool has_best = false;
    double best_f = 0.0;
    std::vector<double> best_x;
    std::size_t failed_evaluation = 0;
    std::vector<double> failed_x;
    std::size_t mismatch = 0;   // the replayed evaluation whose point differed
    std::size_t nonfinite = 0;  // evaluations whose value counted as the worst
    std::vector<double> kept;   // the evaluations kept, when asked for
    std::string log_error;
    bool in_polish = false;     // the failing evaluation was a polish's

    void capture(const ObjectiveStack& stack, const EvaluationLogWriter* log);
};

// The result list (as plexor_minimize's) of a search ended early: the best
// of the evaluations made, the loops completed, and why as termination.
Held encode_early_end(const SearchEnding& ending, std::vector<LoopRecord> history, std::size_t n,
                      bool with_restart);

// list(ending, result, evaluation, x, value, condition, log_error,
// evaluations, nonfinite, restarts, in_polish): ending is the name of how it ended
// (search_end.h); the failure fields only for a search ended early,
// `evaluations` only when kept. `condition` is the one that left fn (or the
// dispatcher), `unusable` list(what fn returned) at the failing evaluation.
Held encode_search_answer(const SearchEnding& ending, SEXP result, SEXP condition, SEXP unusable,
                          bool keep_evaluations, std::size_t n);

// list(status = "escaped", answer, jump): the answer of a search that a jump
// to a handler or restart beyond plexor() ended, with that held jump.
Held encode_escaped_answer(SEXP answer, SEXP token);

// Returns `answer`; for an escaped answer it binds the answer in `frame` as
// `.plexor_escaped`, where plexor()'s exit code finds it, and continues the
// jump instead. Call it from the routine itself, once every C++ object of the
// call is gone.
SEXP continue_escaped_jump(SEXP answer, SEXP frame);

}  // namespace plexor
