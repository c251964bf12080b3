// The R values that carry the jobs of a parallel search to the workers of a
// cluster and their answers back. A job is a plain R list, small and
// self-contained:
//   points of the initial batch:  list(x)
//   a complex's evolution:        list(x, f, seed, budget, complex, std)
//   several complexes' evolutions: list(tasks = list(<a complex's job>, ...))
// where x is an n-row matrix with one column per point. An answer is
//   list(values, condition, unusable)                for points
//   list(x, f, evaluated, values, condition, unusable) for a complex
// where `values` are fn's own values (before fnscale) in the order of the
// calls, `evaluated` their points one after another, `condition` the R
// condition that left fn (or NULL) and `unusable` what fn returned when it
// was not a finite number (or NULL). The answer of several complexes is
//   list(tasks = list(<a complex's answer>, ...), values, condition, unusable)
// with every value of its complexes in the search's order, and the condition
// and unusable value on the list, not on a complex's answer; it may hold
// fewer complexes than its job: none when fn failed, up to a failed one
// otherwise. The master's dispatcher marks an answer
// whose evaluations raised warnings with the attribute "warned_at": those
// evaluations, counted from 1 in the job, ascending.
#pragma once

#include <cstddef>
#include <vector>

#include <Rinternals.h>

#include "core/drivers/complex_task.h"
#include "plumbing/protection_registry.h"

namespace plexor {

// Points first .. last - 1 of the batch.
Held encode_points_job(const std::vector<std::vector<double>>& points, std::size_t first,
                       std::size_t last);
Held encode_task_job(const ComplexTask& task);
// Tasks first .. last - 1, to run side by side on one worker.
Held encode_tasks_job(const std::vector<ComplexTask>& tasks, std::size_t first, std::size_t last);

// A job as the worker reads it; false when it is malformed.
bool is_points_job(SEXP job) noexcept;
bool decode_points_job(SEXP job, std::size_t n, std::vector<std::vector<double>>& points);
bool decode_task_job(SEXP job, std::size_t n, std::size_t q, ComplexTask& task);
bool is_tasks_job(SEXP job) noexcept;
bool decode_tasks_job(SEXP job, std::size_t n, std::size_t q, std::vector<ComplexTask>& tasks);

struct TaskAnswer {
    ComplexTaskResult result;  // evaluated_values left empty: the master fills them
    std::vector<double> values;  // fn's own values, one per evaluated point
    SEXP condition = R_NilValue;
    SEXP unusable = R_NilValue;
};

Held encode_points_answer(const std::vector<double>& values, SEXP condition, SEXP unusable);
Held encode_task_answer(const ComplexTaskResult& result, const std::vector<double>& values,
                        SEXP condition, SEXP unusable);
// `values` holds the values of every result, one after another.
Held encode_tasks_answer(const std::vector<ComplexTaskResult>& results,
                         const std::vector<double>& values, SEXP condition, SEXP unusable);

// The answer's values, or false when it is malformed; the SEXPs stay owned by
// the answer.
bool decode_points_answer(SEXP answer, std::vector<double>& values, SEXP& condition,
                          SEXP& unusable);
bool decode_task_answer(SEXP answer, std::size_t n, std::size_t q, TaskAnswer& decoded);
// The complexes' answers, the last one carrying the condition and the
// unusable value, which `condition` and `unusable` get also when there is
// no complex's answer.
bool decode_tasks_answer(SEXP answer, std::size_t n, std::size_t q,
                         std::vector<TaskAnswer>& decoded, SEXP& condition, SEXP& unusable);
// The evaluations of "warned_at", none when it is absent; false when it is
// malformed.
bool decode_warned_evaluations(SEXP answer, std::vector<int>& warned);

}  // namespace plexor
