// The one argument list of plexor()'s search routine, a named R list that
// plexor()'s R code builds (R/search_arguments.R), decoded by name. A
// cluster's worker reads the same list, less what only the search in this
// process needs (the dispatcher, the reporter, the record).
#pragma once

#include <cstddef>
#include <optional>

#include <Rinternals.h>

#include "core/drivers/search_strategy.h"
#include "core/objective/parameter_space.h"
#include "plumbing/call_gate.h"
#include "plumbing/decode_arguments.h"
#include "search/record_settings.h"

namespace plexor {

// How fn is called: in `frame`, which holds plexor()'s `...`, with `names`
// (NULL or one per parameter) on x, its value divided by `fnscale`, and
// non-finite values counted as the worst when `nonfinite_worst`.
struct FnCallInputs {
    SEXP frame = R_NilValue;
    SEXP names = R_NilValue;
    double fnscale = 1.0;
    bool nonfinite_worst = false;
};

// Which search runs: the search of plexor_minimize(), or the search of
// independent complexes that a cluster can share.
enum class SearchDriverKind { serial, independent };

// What a worker needs: the minimiser's arguments (fn, lower, upper,
// max_evaluations, kstop, pcento, seed, complexes, points_per_complex,
// simplex_size, evolution_steps, min_complexes, x0, parameter_epsilon) and
// how fn is called (frame, names, fnscale, nonfinite_worst); on a worker,
// `evaluation`: NULL, or an integer that the worker sets to the number of
// the job's evaluation running, for the job's warnings.
// With a parameter space (fixed, log, logit or integer parameters), the
// minimiser's bounds and start are the search's, on the search scale of the
// free parameters, and `space` maps its points to the model's.
struct WorkerArguments {
    DecodedArguments minimize;
    FnCallInputs call;
    SEXP evaluation = R_NilValue;
    std::optional<ParameterSpace> space;

    std::size_t model_size() const noexcept {
        return space ? space->model_size() : minimize.lower.size();
    }
    const ParameterSpace* mapping() const noexcept { return space ? &*space : nullptr; }
};

// The whole search: also reporter (NULL or a function), report_every (NULL
// or a positive count), report_seconds, record (record_settings.h),
// strategy (strategy_settings.h), driver ("serial" or "independent"),
// dispatch (NULL: every job in this process), relay (NULL, or the function
// that raises the warnings of an evaluation of the job read last) and workers.
struct SearchArguments {
    WorkerArguments search;
    SEXP reporter = R_NilValue;
    std::size_t report_every = 0;  // 0 with a reporter: the progress bar's feed
    double report_seconds = 0.5;
    RecordSettings record;
    SearchStrategy strategy;
    SearchDriverKind driver = SearchDriverKind::serial;
    SEXP dispatch = R_NilValue;
    SEXP relay = R_NilValue;
    std::size_t workers = 1;
    // fn takes a matrix of points, one row each, and gives a value per row.
    bool batch = false;
};

// The minimiser's arguments alone, decoded by plexor_minimize()'s rules and
// refused with its texts.
Result<DecodedArguments, Failure> decode_minimizer_arguments(SEXP list,
                                                            const ParameterSpace* space = nullptr);
Result<WorkerArguments, Failure> decode_worker_arguments(SEXP list);
Result<SearchArguments, Failure> decode_search_arguments(SEXP list);

}  // namespace plexor
