// How a search of plexor() ended, as its routine reports it to R: what the
// objective layers saw, copied out before they go, and the answer list that
// both searches return.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <Rinternals.h>

#include "core/evaluation_log.h"
#include "core/outcome.h"
#include "objective_call.h"
#include "objective_stack.h"
#include "protection_registry.h"

namespace plexor {

struct SearchEnding {
    std::size_t completed = 0;  // evaluations whose value the search used
    bool has_best = false;
    double best_f = 0.0;
    std::vector<double> best_x;
    std::size_t failed_evaluation = 0;
    std::vector<double> failed_x;
    Held unusable_value;  // what fn returned at the failing evaluation, if unusable
    std::size_t mismatch = 0;  // the replayed evaluation whose point differed
    std::size_t nonfinite = 0;  // evaluations whose value counted as the worst
    bool all_initial_nonfinite = false;
    std::vector<double> kept;  // the evaluations kept, when asked for
    std::string log_error;

    void capture(const ObjectiveStack& stack, const ObjectiveCall& call,
                 const std::optional<EvaluationLogWriter>& log);
};

// Why a search ended before its stopping tests: "mismatch", "all_nonfinite",
// "interrupted" or "failed". `condition` is the one that left fn, if any.
const char* early_end_status(const SearchEnding& ending, SEXP condition);

// The result list (as plexor_minimize's) of a search ended early: the best
// of the evaluations made, the loops completed, and `status` as termination.
Held encode_early_end(const SearchEnding& ending, std::vector<LoopRecord> history,
                      const char* status, std::size_t n, bool with_restart);

// list(status, result, evaluation, x, value, condition, log_error,
// evaluations, nonfinite, cluster_stopped); the failure fields only for a
// search ended early, `evaluations` only when kept.
Held encode_search_answer(const char* status, SEXP result, const SearchEnding& ending,
                          SEXP condition, SEXP unusable, bool keep_evaluations, std::size_t n,
                          SEXP cluster_stopped);

// list(status = "escaped", answer, jump): the answer of a search that a jump
// to a handler or restart beyond plexor() ended, with that held jump.
Held encode_escaped_answer(SEXP answer, SEXP token);

// Returns `answer`; for an escaped answer it binds the answer in `frame` as
// `.plexor_escaped`, where plexor()'s exit code finds it, and continues the
// jump instead. Call it from the routine itself, once every C++ object of the
// call is gone.
SEXP continue_escaped_jump(SEXP answer, SEXP frame);

}  // namespace plexor
