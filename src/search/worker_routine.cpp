// The worker's side of a parallel search: one job (points of the initial
// batch, one complex's evolution for one loop, or with a batch fn several
// complexes' evolutions side by side, one point of each per call) run with
// the user's `fn` called on the worker, as plexor() calls it, through the
// same objective stack as the search itself (objective_stack.h), less the
// log, the kept evaluations and the progress reports, which are the
// master's. A condition that leaves `fn` ends the job and comes back in the
// answer, for the master to report.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "core/drivers/complex_task.h"
#include "core/algorithm/options.h"
#include "plumbing/call_gate.h"
#include "plumbing/catch_conditions.h"
#include "plumbing/decode.h"
#include "plumbing/held_jump.h"
#include "plumbing/named_list.h"
#include "plumbing/r_values.h"
#include "search/batch_call.h"
#include "search/batched_tasks.h"
#include "search/objective_call.h"
#include "search/objective_stack.h"
#include "search/search_arguments.h"
#include "search/search_service_routines.h"
#include "search/task_wire.h"

namespace plexor {

namespace {

// fn's calls, numbered in the worker's `evaluation` (when given), where the
// job's warning handler reads which evaluation warned.
struct NumberedCall {
    ObjectiveCall& call;
    int* number;
    double operator()(const double* x, std::size_t n) {
        if (number) ++*number;
        return call(x, n);
    }
};

// What the job leaves behind once its objects are gone.
struct WorkerRun {
    std::optional<ComplexTaskResult> evolved;  // a complex's job
    std::optional<std::vector<ComplexTaskResult>> evolved_side_by_side;  // several complexes'
    // The job's evaluation (from 1, in the search's order) that each round
    // of a side-by-side job begins with: its warnings go with it.
    std::vector<int> round_evaluation;
    std::vector<double> values;                // fn's own values, in order
    std::vector<double> failed_point;          // the failing call's first point, model scale
    Held unusable;
    bool malformed = false;
};

// The round's warnings are numbered by round while fn runs; each round then
// goes with its first evaluation in the search's order, which its task's
// place among the job's results gives once they are in.
void run_side_by_side(const std::vector<ComplexTask>& tasks, ObjectiveStack& stack,
                      BatchCall& fetcher, const StackSettings& settings, const Config& config,
                      const DecodedArguments& search, HeldJump& jump, int* number, WorkerRun& run) {
    BatchedTasks side_by_side(stack, fetcher, settings, jump.stop());
    std::vector<TaskEvaluation> firsts;
    side_by_side.on_round([&](const std::vector<TaskEvaluation>& round) {
        firsts.push_back(round.front());
        if (number) *number = static_cast<int>(firsts.size());
    });
    TaskResults ran = side_by_side.run(tasks, config, search.lower, search.upper);
    run.evolved_side_by_side.emplace();
    run.unusable = Held(fetcher.unusable_value());
    std::vector<ComplexTaskResult>& results = *run.evolved_side_by_side;
    // fn failed: the evaluations before the failing call in the search's
    // order go back with fn's condition, which ends the search after them.
    results = ran ? std::move(ran.value()) : std::move(side_by_side.taken_before_stop());
    if (!ran) run.failed_point = side_by_side.failed_point();
    std::vector<std::size_t> offsets(results.size(), 0);
    std::size_t total = 0;
    for (std::size_t k = 0; k < results.size(); ++k) {
        offsets[k] = total;
        total += results[k].evaluations();
    }
    for (const TaskEvaluation& first : firsts) {
        std::size_t at = total;
        for (std::size_t k = 0; k < results.size(); ++k)
            if (results[k].complex == first.complex) at = std::min(total, offsets[k] + first.index + 1);
        run.round_evaluation.push_back(static_cast<int>(std::max<std::size_t>(1, at)));
    }
    run.values = stack.raw_values();
}

// `model_points`: a points job's points are on the model's scale already
// (the asks of several searches), so fn gets them as they are.
void run_job(SEXP job, const WorkerArguments& arguments, bool batch, bool model_points,
             const Config& config, HeldJump& jump, WorkerRun& run) {
    model_points = model_points && is_points_job(job);
    const DecodedArguments& search = arguments.minimize;
    const std::size_t n = model_points ? arguments.model_size() : search.lower.size();
    StackSettings settings;
    settings.n = arguments.model_size();
    settings.space = model_points ? nullptr : arguments.mapping();
    settings.fnscale = arguments.call.fnscale;
    settings.nonfinite_worst = arguments.call.nonfinite_worst;
    // The master alone judges a wholly non-finite initial population.
    settings.initial_population = SIZE_MAX;
    settings.collect_raw = true;
    SearchEndRecord end;
    ObjectiveCall call(search.fun, arguments.call.frame, arguments.call.names, jump);
    int* number = arguments.evaluation == R_NilValue ? nullptr : INTEGER(arguments.evaluation);
    if (number) *number = 0;
    NumberedCall numbered{call, number};
    // A batch fn takes a job's points in one call; its values are numbered
    // as they are taken.
    std::optional<BatchCall> batch_call;
    std::optional<BatchedSource> batched;
    if (batch) {
        batch_call.emplace(search.fun, arguments.call.frame, arguments.call.names, jump);
        batched.emplace(*batch_call, settings.space);
    }
    auto numbered_batch = [&](const double* x, std::size_t size) {
        if (number) ++*number;
        return (*batched)(x, size);
    };
    ObjectiveStack stack(batched ? ObjectiveFn(numbered_batch) : ObjectiveFn(numbered), settings,
                         nullptr, nullptr, jump, end);
    const ObjectiveFn objective = stack.top();
    if (is_tasks_job(job)) {
        std::vector<ComplexTask> tasks;
        if (!batched || !decode_tasks_job(job, n, config.points_per_complex, tasks)) {
            run.malformed = true;
            return;
        }
        run_side_by_side(tasks, stack, *batch_call, settings, config, search, jump, number, run);
        return;
    }
    if (is_points_job(job)) {
        std::vector<std::vector<double>> points;
        if (!decode_points_job(job, n, points)) {
            run.malformed = true;
            return;
        }
        if (batched) batched->prefetch(points, n);
        for (const std::vector<double>& x : points)
            if (!std::isfinite(objective(x.data(), n))) break;
    } else {
        ComplexTask task;
        if (!decode_task_job(job, n, config.points_per_complex, task)) {
            run.malformed = true;
            return;
        }
        run.evolved.emplace(evolve_complex(task, objective, config, search.lower, search.upper));
    }
    run.values = stack.raw_values();
    run.unusable = Held(batch_call ? batch_call->unusable_value() : call.unusable_value());
}

// The answer of a side-by-side job, with the evaluation of each round for
// the worker's R code, which numbers the warnings by it.
Held side_by_side_answer(const WorkerRun& run, SEXP condition) {
    Held answer = encode_tasks_answer(*run.evolved_side_by_side, run.values, condition,
                                      run.unusable.get());
    Held rounds = new_vector(INTSXP, run.round_evaluation.size());
    std::copy(run.round_evaluation.begin(), run.round_evaluation.end(), INTEGER(rounds.get()));
    Rf_setAttrib(answer.get(), Rf_install("evaluation_of_round"), rounds.get());
    if (condition != R_NilValue && !run.failed_point.empty())
        Rf_setAttrib(answer.get(), Rf_install("failed_at"), new_doubles(run.failed_point).get());
    return answer;
}

WorkOutcome worker_work(SEXP job, SEXP arguments) {
    Held holds[] = {Held(job), Held(arguments)};
    auto decoded = decode_worker_arguments(arguments);
    if (!decoded) return std::move(decoded).error();
    const WorkerArguments& search = decoded.value();
    auto config = resolve_config(search.minimize.options, search.minimize.lower,
                                 search.minimize.upper);
    if (!config) return Failure{config.error().message()};

    auto batch = decode_logical(NamedList(arguments).get_or_null("batch"));
    const bool batched = batch && batch.value();
    auto model = decode_logical(NamedList(arguments).get_or_null("model_points"));
    const bool model_points = model && model.value();
    HeldJump jump;
    WorkerRun run;
    Held condition = run_catching_conditions(
        jump, [&] { run_job(job, search, batched, model_points, config.value(), jump, run); });
    if (run.malformed) return Failure{"plexor: a worker received a malformed job"};
    if (run.evolved_side_by_side) return side_by_side_answer(run, condition.get());
    if (run.evolved)
        return encode_task_answer(*run.evolved, run.values, condition.get(), run.unusable.get());
    return encode_points_answer(run.values, condition.get(), run.unusable.get());
}

}  // namespace

}  // namespace plexor

extern "C" SEXP wrap__plexor_worker(SEXP job, SEXP arguments) {
    return plexor::call_gate([&] { return plexor::worker_work(job, arguments); },
                             "User function panicked: plexor_worker");
}
