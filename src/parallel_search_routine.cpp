// The search routine of plexor(parallel = TRUE): the independent-complex
// search, run in this process or with its jobs on the workers of an R
// cluster. Either way every evaluation passes through one objective stack
// here, in the search's own order (the initial batch in population order,
// then each loop's complexes in complex order), so the evaluation log, the
// kept evaluations, the best point so far and the failure report are those
// of a search that made every call here: the layers of objective_stack.h
// above SuppliedObjective -> ObjectiveCall.
// With a cluster, the workers' values are supplied to the bottom of the
// stack; a batch or loop that starts while logged values remain to replay
// runs here instead, so that a resumed search replays exactly.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <exception>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "call_gate.h"
#include "catch_conditions.h"
#include "core/evaluation_log.h"
#include "core/evaluation_watch.h"
#include "core/independent_search.h"
#include "core/restart_log_notes.h"
#include "core/restart_search.h"
#include "core/search_strategy.h"
#include "core/kept_evaluations.h"
#include "core/log_format.h"
#include "core/logged_objective.h"
#include "core/replayed_objective.h"
#include "core/scaled_objective.h"
#include "core/supplied_objective.h"
#include "decode.h"
#include "decode_arguments.h"
#include "encode_result.h"
#include "held_jump.h"
#include "internal_fault.h"
#include "objective_call.h"
#include "progress_report.h"
#include "objective_stack.h"
#include "progress_ticker.h"
#include "record_settings.h"
#include "r_api_lock.h"
#include "r_callback.h"
#include "r_values.h"
#include "search_service_routines.h"
#include "search_inputs.h"
#include "search_ending.h"
#include "strategy_settings.h"
#include "task_wire.h"

namespace plexor {

namespace {

struct ParallelInputs {
    DecodedArguments minimize;
    RecordSettings record;
    SEXP frame = R_NilValue;
    SEXP names = R_NilValue;
    double fnscale = 1.0;
    SEXP dispatch = R_NilValue;  // NULL: every job runs in this process
    std::size_t workers = 1;
    SEXP reporter = R_NilValue;
    std::size_t report_every = 0;  // 0 with a reporter: the progress bar's feed
    double report_seconds = 0.5;
    bool nonfinite_worst = false;
    SearchStrategy strategy;  // restarts, stagnation and polish
};

// What a search leaves behind, whichever way it ended.
struct ParallelRun {
    explicit ParallelRun(const ParallelInputs& search_inputs) : inputs(search_inputs) {}

    const ParallelInputs& inputs;
    HeldJump jump;
    Held caught;  // the condition that left R code in this process
    std::optional<Result<MinimizeOutcome, MinimizeError>> outcome;
    SearchEnding ending;
    Held worker_condition;  // the condition that left fn on a worker
    Held worker_unusable;
    bool from_worker = false;    // the failing evaluation was made on a worker
    bool cluster_stopped = false;  // the dispatcher ended the search
    std::optional<EvaluationLogWriter> log;
    std::optional<PolishReport> polish;
};

// Splits a batch of `count` points into jobs for `workers` workers: a few
// jobs per worker, so that a slow point holds back little.
std::size_t batch_job_size(std::size_t count, std::size_t workers) {
    const std::size_t jobs = std::max<std::size_t>(1, 2 * workers);
    return std::max<std::size_t>(1, (count + jobs - 1) / jobs);
}

class ClusterWork {
public:
    ClusterWork(ParallelRun& run, RCallback& dispatch, ObjectiveFn objective,
                SuppliedObjective& supplied, const ObjectiveStack& stack)
        : run_(run), dispatch_(dispatch), objective_(objective), supplied_(supplied), stack_(stack) {}

    // A batch or loop that starts while logged values remain runs here.
    bool replaying() const { return stack_.replaying(); }

    BatchValues evaluate(const std::vector<std::vector<double>>& points) {
        if (replaying()) return evaluate_batch_in_process(points, objective_);
        const std::size_t size = batch_job_size(points.size(), run_.inputs.workers);
        const std::size_t jobs_count = (points.size() + size - 1) / size;
        Held jobs = new_vector(VECSXP, jobs_count);
        for (std::size_t j = 0; j < jobs_count; ++j)
            set_list_element(jobs.get(), j,
                             encode_points_job(points, j * size,
                                               std::min(points.size(), (j + 1) * size))
                                 .get());
        if (!started(jobs.get())) return StopRequest{};
        std::vector<double> values;
        values.reserve(points.size());
        std::vector<double> raw;
        for (std::size_t j = 0; j < jobs_count; ++j) {
            std::optional<Held> answer = answered(j);
            if (!answer) return StopRequest{};
            SEXP condition = R_NilValue;
            SEXP unusable = R_NilValue;
            if (!decode_points_answer(answer->get(), raw, condition, unusable))
                throw InternalFault("plexor: a worker's answer is malformed");
            const std::size_t first = j * size;
            const std::size_t expected = std::min(points.size(), first + size) - first;
            if (raw.size() > expected)
                throw InternalFault("plexor: a worker's answer is malformed");
            for (std::size_t i = 0; i < raw.size(); ++i) {
                supplied_.supply(raw[i]);
                const std::vector<double>& x = points[first + i];
                values.push_back(objective_(x.data(), x.size()));
                if (!std::isfinite(values.back())) {
                    keep_failure(raw[i], condition, unusable);
                    return values;
                }
            }
            // A worker ends a job early only at a value the search cannot use.
            if (raw.size() < expected)
                throw InternalFault("plexor: a worker's answer is malformed");
        }
        return values;
    }

    TaskResults run_tasks(const std::vector<ComplexTask>& tasks, const Config& config,
                          const std::vector<double>& lower, const std::vector<double>& upper) {
        if (replaying()) return run_tasks_in_process(tasks, objective_, config, lower, upper);
        const std::size_t n = lower.size();
        Held jobs = new_vector(VECSXP, tasks.size());
        for (std::size_t k = 0; k < tasks.size(); ++k)
            set_list_element(jobs.get(), k, encode_task_job(tasks[k]).get());
        if (!started(jobs.get())) return StopRequest{};
        std::vector<ComplexTaskResult> results;
        results.reserve(tasks.size());
        for (std::size_t k = 0; k < tasks.size(); ++k) {
            std::optional<Held> wire = answered(k);
            if (!wire) return StopRequest{};
            TaskAnswer answer;
            if (!decode_task_answer(wire->get(), n, config.points_per_complex, answer) ||
                answer.values.size() > tasks[k].budget)
                throw InternalFault("plexor: a worker's answer is malformed");
            ComplexTaskResult& result = answer.result;
            result.complex = tasks[k].complex;
            const std::size_t count = answer.values.size();
            result.evaluated_values.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                supplied_.supply(answer.values[i]);
                const double f = objective_(result.evaluated_points.data() + i * n, n);
                result.evaluated_values.push_back(f);
                if (std::isfinite(f)) continue;
                keep_failure(answer.values[i], answer.condition, answer.unusable);
                if (i + 1 < count) {
                    // This process ended the task (the log could not be
                    // written): its later evaluations are not the search's.
                    result.evaluated_points.resize((i + 1) * n);
                    result.points = tasks[k].points;
                }
                break;
            }
            const bool failed = result.failed();
            results.push_back(std::move(result));
            if (failed) break;
        }
        return results;
    }

private:
    // The dispatcher is called with the list of a batch's or loop's jobs to
    // start them, then with each job's number in turn for its answer, so that
    // a job's evaluations pass through the stack (and into the log) as soon
    // as it and every earlier job are in. A jump out of the dispatcher (an
    // interrupt, a dead worker) stops the search.
    bool started(SEXP jobs) {
        if (dispatch_(jobs)) return true;
        run_.cluster_stopped = true;
        return false;
    }

    std::optional<Held> answered(std::size_t job) {
        Held number = new_integer(static_cast<int>(job + 1));
        std::optional<Held> answer = dispatch_(number.get());
        if (!answer) run_.cluster_stopped = true;
        return answer;
    }

    // The failing evaluation came from a worker when fn's own value there was
    // not usable; otherwise this process's layers refused it.
    void keep_failure(double raw, SEXP condition, SEXP unusable) {
        if (std::isfinite(raw) && condition == R_NilValue) return;
        run_.from_worker = true;
        run_.worker_condition = Held(condition);
        run_.worker_unusable = Held(unusable);
    }

    ParallelRun& run_;
    RCallback& dispatch_;
    ObjectiveFn objective_;
    SuppliedObjective& supplied_;
    const ObjectiveStack& stack_;
};

// An independent-complex search as the serial search reports: its outcome
// when it completed, otherwise an error that carries its history (the
// failure's own, or a NaN for a stop that the dispatcher requested).
Result<MinimizeOutcome, MinimizeError> as_search_result(
    Result<IndependentOutcome, MinimizeError> ended) {
    if (!ended) return std::move(ended).error();
    IndependentOutcome& outcome = ended.value();
    if (outcome.completed()) return std::move(outcome.outcome);
    MinimizeError error = outcome.failure
                              ? *outcome.failure
                              : MinimizeError::non_finite_objective(
                                    std::numeric_limits<double>::quiet_NaN());
    error.history = std::move(outcome.outcome.history);
    return error;
}

// One whole search; every layer is made and destroyed here.
void run_parallel_search(ParallelRun& run) {
    const ParallelInputs& inputs = run.inputs;
    const std::vector<double>& lower = inputs.minimize.lower;
    const std::vector<double>& upper = inputs.minimize.upper;
    StackSettings settings;
    settings.n = lower.size();
    settings.fnscale = inputs.fnscale;
    settings.nonfinite_worst = inputs.nonfinite_worst;
    settings.initial_population = initial_population_size(inputs.minimize);
    settings.reporter = inputs.reporter;
    settings.report_every = inputs.report_every;
    settings.report_seconds = inputs.report_seconds;
    ObjectiveCall call(inputs.minimize.fun, inputs.frame, inputs.names, run.jump);
    SuppliedObjective supplied{ObjectiveFn(call)};
    ObjectiveStack stack(ObjectiveFn(supplied), settings, inputs.record, run.log, run.jump);
    const ObjectiveFn objective = stack.top();

    std::optional<RCallback> dispatch;
    std::optional<ClusterWork> work;
    if (inputs.dispatch != R_NilValue) {
        dispatch.emplace(inputs.dispatch, run.jump);
        work.emplace(run, *dispatch, objective, supplied, stack);
    }
    // One independent-complex search, in this process or on the cluster, as
    // a driver of the serial search's shape, so that restarts drive it alike.
    const SearchDriver independent = [&](ObjectiveFn, const std::vector<double>& lo,
                                         const std::vector<double>& up,
                                         const SearchOptions& options) {
        Result<IndependentOutcome, MinimizeError> ended =
            work ? minimize_independent(
                       lo, up, options,
                       [&](const std::vector<std::vector<double>>& points) {
                           return work->evaluate(points);
                       },
                       [&](const std::vector<ComplexTask>& tasks, const Config& config) {
                           return work->run_tasks(tasks, config, lower, upper);
                       })
                 : minimize_independent(objective, lo, up, options);
        return as_search_result(std::move(ended));
    };
    if (inputs.strategy.single()) {
        run.outcome.emplace(independent(objective, lower, upper, inputs.minimize.options));
    } else {
        RestartObserver observer;
        if (run.log)
            observer = RestartLogNotes(*run.log, inputs.record.log_next - 1,
                                       inputs.record.log_trailing_notes);
        // The polish runs here, through the same stack, one call after another.
        auto ended = run_strategy(objective, lower, upper, inputs.minimize.options,
                                  inputs.strategy, independent, observer);
        if (ended) {
            run.polish = ended.value().polish;
            run.outcome.emplace(std::move(ended.value().outcome));
        } else {
            run.outcome.emplace(std::move(ended).error());
        }
    }
    run.ending.capture(stack, call, run.log);
}

// The serial search's answer, with `cluster_stopped` set when the
// dispatcher ended the search.
Held encode_parallel_search(ParallelRun& run) {
    const std::size_t n = run.inputs.minimize.lower.size();
    Result<MinimizeOutcome, MinimizeError>& outcome = *run.outcome;
    SEXP condition = run.caught.get();
    if (condition == R_NilValue && run.from_worker) condition = run.worker_condition.get();
    const bool keep = run.inputs.record.keep_evaluations;
    const bool restarting = run.inputs.strategy.restarts > 0;
    if (!run.jump.held() && outcome.ok()) {
        Held result = encode_result(std::move(outcome).value(), restarting);
        if (run.polish) attach_polish_report(result.get(), *run.polish);
        return encode_search_answer("completed", result.get(), run.ending, condition, R_NilValue,
                                    keep, n, R_NilValue);
    }
    const char* status = early_end_status(run.ending, condition);
    std::vector<LoopRecord> history =
        outcome.ok() ? std::move(outcome.value().history) : std::move(outcome.error().history);
    Held result = encode_early_end(run.ending, std::move(history), status, n, restarting);
    SEXP unusable = run.from_worker ? run.worker_unusable.get() : run.ending.unusable_value.get();
    Held stopped = new_logical(run.cluster_stopped ? 1 : 0);
    return encode_search_answer(status, result.get(), run.ending, condition, unusable, keep, n,
                                stopped.get());
}

// `options` is list(frame, names, fnscale, dispatch, workers, reporter,
// report_every, report_seconds, nonfinite_worst, restarts).
Result<ParallelInputs, Failure> decode_parallel(SEXP arguments, SEXP options, SEXP record) {
    auto decoded = decode_argument_list(arguments);
    if (!decoded) return std::move(decoded).error();
    if (TYPEOF(options) != VECSXP || Rf_xlength(options) != 10)
        return Failure{"the search's options must be a list of 10 elements"};
    ParallelInputs inputs;
    inputs.minimize = std::move(decoded).value();
    const std::size_t n = inputs.minimize.lower.size();
    auto call = decode_fn_call(VECTOR_ELT(options, 0), VECTOR_ELT(options, 1),
                               VECTOR_ELT(options, 2), VECTOR_ELT(options, 8), n);
    if (!call) return std::move(call).error();
    inputs.frame = call.value().frame;
    inputs.names = call.value().names;
    inputs.fnscale = call.value().fnscale;
    inputs.nonfinite_worst = call.value().nonfinite_worst;
    const SEXP dispatch = VECTOR_ELT(options, 3);
    if (dispatch != R_NilValue && !Rf_isFunction(dispatch))
        return Failure{"`dispatch` must be NULL or a function"};
    inputs.dispatch = dispatch;
    auto workers = decode_int32(VECTOR_ELT(options, 4));
    if (!workers) return Failure{workers.error().message()};
    if (workers.value() < 1) return Failure{"`workers` must be positive"};
    inputs.workers = static_cast<std::size_t>(workers.value());
    auto progress = decode_progress(VECTOR_ELT(options, 5), VECTOR_ELT(options, 6));
    if (!progress) return std::move(progress).error();
    inputs.reporter = progress.value().reporter;
    inputs.report_every = progress.value().report_every;
    auto seconds = decode_double(VECTOR_ELT(options, 7));
    if (!seconds) return Failure{seconds.error().message()};
    if (!(seconds.value() >= 0)) return Failure{"`report_seconds` must not be negative"};
    inputs.report_seconds = seconds.value();
    auto strategy = decode_strategy(VECTOR_ELT(options, 9));
    if (!strategy) return std::move(strategy).error();
    inputs.strategy = strategy.value();
    auto settings = decode_record(record, n);
    if (!settings) return std::move(settings).error();
    inputs.record = std::move(settings).value();
    return inputs;
}

WorkOutcome parallel_search_work(SEXP arguments, SEXP options, SEXP record) {
    Held holds[] = {Held(arguments), Held(options), Held(record)};
    auto inputs = decode_parallel(arguments, options, record);
    if (!inputs) return std::move(inputs).error();

    ParallelRun run(inputs.value());
    if (std::optional<EvaluationLogWriter> log = open_log(inputs.value().record)) {
        if (log->failed()) return Failure{log->error()};
        run.log.emplace(std::move(*log));
    }
    run.caught = run_catching_conditions(run.jump, [&] { run_parallel_search(run); });
    if (!run.outcome) throw InternalFault("plexor: the parallel search did not run");
    // A refused configuration is the call's error, as for plexor_minimize.
    if (!run.outcome->ok() && run.outcome->error().kind != MinimizeErrorKind::NonFiniteObjective)
        return Failure{run.outcome->error().message()};
    Held answer = encode_parallel_search(run);
    if (run.jump.escaped()) return encode_escaped_answer(answer.get(), run.jump.token());
    return answer;
}

}  // namespace

}  // namespace plexor

extern "C" SEXP wrap__plexor_parallel_search(SEXP arguments, SEXP options, SEXP record) {
    SEXP answer = plexor::call_gate(
        [&] { return plexor::parallel_search_work(arguments, options, record); },
        "User function panicked: plexor_parallel_search");
    // The frame where fn is called is the first of the options.
    const bool has_frame = TYPEOF(options) == VECSXP && XLENGTH(options) > 0;
    return plexor::continue_escaped_jump(answer, has_frame ? VECTOR_ELT(options, 0) : R_NilValue);
}
