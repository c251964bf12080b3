// The search routine of plexor(): one routine for every search it runs. The
// library calls the user's `fn` itself, through one objective stack
// (objective_stack.h); the arguments (search_arguments.h) choose the driver
// (the search of plexor_minimize(), or the search of independent complexes,
// in this process or with its jobs on a cluster) and what is composed around
// it (restarts, stagnation, polish). A search that `fn`, an interrupt, the
// log or the cluster ends still returns the work done.
#include <algorithm>
#include <cstddef>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

#include "core/drivers/batched_search.h"
#include "core/drivers/independent_search.h"
#include "core/drivers/minimize.h"
#include "core/algorithm/options.h"
#include "core/algorithm/population.h"
#include "core/record/restart_log_notes.h"
#include "core/drivers/restart_search.h"
#include "core/drivers/search_strategy.h"
#include "plumbing/call_gate.h"
#include "plumbing/catch_conditions.h"
#include "plumbing/encode_result.h"
#include "plumbing/held_jump.h"
#include "plumbing/internal_fault.h"
#include "plumbing/named_list.h"
#include "plumbing/r_api_lock.h"
#include "plumbing/r_callback.h"
#include "search/batch_call.h"
#include "search/batched_tasks.h"
#include "search/cluster_work.h"
#include "search/objective_call.h"
#include "search/objective_stack.h"
#include "search/search_arguments.h"
#include "search/search_end.h"
#include "search/search_ending.h"
#include "search/search_service_routines.h"
#include "search/strategy_settings.h"

namespace plexor {

namespace {

// What a search leaves behind, whichever way it ended.
struct SearchRun {
    explicit SearchRun(const SearchArguments& search_arguments) : arguments(search_arguments) {}

    const SearchArguments& arguments;
    HeldJump jump;
    SearchEndRecord end;
    std::optional<EvaluationLogWriter> log;
    std::optional<Result<StrategyOutcome, MinimizeError>> outcome;
    std::size_t restarts = 0;  // restarts begun, the failing one included
    SearchEnding ending;
    Held unusable;  // list(what fn returned) at the failing evaluation here
    ClusterFailure cluster;
};

// The evaluations of the initial population: the whole population, or the
// budget when it is smaller; 0 for options that do not resolve, which the
// search then refuses before any evaluation.
std::size_t initial_population_size(const DecodedArguments& minimize) {
    auto config = resolve_config(minimize.options, minimize.lower, minimize.upper);
    if (!config) return 0;
    return std::min(population_size(config.value()), config.value().max_evaluations);
}

// One whole search; every object that calls R is made and destroyed here.
void run_search(SearchRun& run) {
    const SearchArguments& arguments = run.arguments;
    const DecodedArguments& minimize = arguments.search.minimize;
    const FnCallInputs& fn = arguments.search.call;
    StackSettings settings;
    settings.n = arguments.search.model_size();
    settings.space = arguments.search.mapping();
    settings.fnscale = fn.fnscale;
    settings.nonfinite_worst = fn.nonfinite_worst;
    settings.initial_population = initial_population_size(minimize);
    settings.reporter = arguments.reporter;
    settings.report_every = arguments.report_every;
    settings.report_seconds = arguments.report_seconds;
    ObjectiveCall call(minimize.fun, fn.frame, fn.names, run.jump);
    // A batch fn is the stack's source through a batched source: the search
    // takes the values one by one, as from a one-point fn.
    std::optional<BatchCall> batch_call;
    std::optional<BatchedSource> batched;
    if (arguments.batch) {
        batch_call.emplace(minimize.fun, fn.frame, fn.names, run.jump);
        batched.emplace(*batch_call, settings.space);
    }
    EvaluationLogWriter* log = run.log ? &*run.log : nullptr;
    ObjectiveStack stack(batched ? ObjectiveFn(*batched) : ObjectiveFn(call), settings,
                         &arguments.record, log, run.jump, run.end);
    if (batch_call) batch_call->set_stack(&stack);
    const ObjectiveFn objective = stack.top();

    std::optional<RCallback> dispatch;
    std::optional<RCallback> relay;
    std::optional<ClusterWork> cluster;
    if (arguments.dispatch != R_NilValue) {
        dispatch.emplace(arguments.dispatch, run.jump);
        if (arguments.relay != R_NilValue) relay.emplace(arguments.relay, run.jump);
        cluster.emplace(*dispatch, relay ? &*relay : nullptr, arguments.workers, stack,
                        run.cluster, arguments.batch);
    }
    SearchDriver driver = &plexor::minimize;
    if (arguments.driver == SearchDriverKind::independent) {
        driver = [&](ObjectiveFn in_process, const std::vector<double>& lower,
                     const std::vector<double>& upper, const SearchOptions& options) {
            if (!cluster) return as_minimize_result(minimize_independent(in_process, lower, upper, options));
            return as_minimize_result(minimize_independent(
                lower, upper, options,
                [&](const std::vector<std::vector<double>>& points) {
                    return cluster->evaluate(points);
                },
                [&](const std::vector<ComplexTask>& tasks, const Config& config) {
                    return cluster->run_tasks(tasks, config, minimize.lower, minimize.upper);
                }));
        };
    }
    std::optional<BatchedTasks> batched_tasks;
    if (batched && !cluster) {
        batched_tasks.emplace(stack, *batch_call, settings, run.jump.stop());
        driver = [&](ObjectiveFn in_process, const std::vector<double>& lower,
                     const std::vector<double>& upper, const SearchOptions& options) {
            if (arguments.driver == SearchDriverKind::independent)
                return minimize_independent_batched(
                    in_process, *batched, lower, upper, options,
                    [&](const std::vector<ComplexTask>& tasks, const Config& config) {
                        return batched_tasks->run(tasks, config, lower, upper);
                    });
            return minimize_batched(in_process, *batched, lower, upper, options);
        };
    }
    std::optional<RestartLogNotes> notes;
    if (run.log)
        notes.emplace(*run.log, arguments.record.log_next - 1, arguments.record.log_trailing_notes);
    const RestartObserver observer = [&](const RestartStart& start) {
        run.restarts = start.restart;
        if (notes) (*notes)(start);
    };
    // The polish runs here, through the same stack, one call after another.
    run.outcome.emplace(run_strategy(objective, minimize.lower, minimize.upper, minimize.options,
                                     arguments.strategy, driver, observer));
    run.ending.capture(stack, log);
    run.unusable = Held(batch_call ? batch_call->unusable_value() : call.unusable_value());
}

// Why the search ended, where the stack and the dispatcher did not say:
// the condition that left fn (here or on a worker) or the dispatcher, or the
// search's own end.
SearchEnd classify_end(const SearchRun& run, SEXP condition) {
    if (run.end.get() != SearchEnd::running) return run.end.get();
    if (condition != R_NilValue &&
        with_r_api_lock([&] { return Rf_inherits(condition, "interrupt") != 0; }))
        return SearchEnd::interrupted;
    if (run.cluster.dispatcher_stopped) return SearchEnd::cluster_failed;
    if (!run.jump.held() && run.outcome->ok()) return SearchEnd::completed;
    return SearchEnd::failed;
}

// The search's points on the model's scale: the best point and each loop's.
void to_model(const ParameterSpace* space, std::vector<LoopRecord>& history) {
    if (!space) return;
    for (LoopRecord& record : history)
        if (record.best_x.size() == space->search_size()) record.best_x = space->to_model(record.best_x);
}

Held encode_search(SearchRun& run, SEXP caught) {
    const std::size_t n = run.arguments.search.model_size();
    const ParameterSpace* space = run.arguments.search.mapping();
    const bool from_worker = caught == R_NilValue && run.cluster.from_worker;
    SEXP condition = from_worker ? run.cluster.condition.get() : caught;
    SEXP unusable = from_worker ? run.cluster.unusable.get() : run.unusable.get();
    SearchEnding& ending = run.ending;
    if (from_worker && ending.failed_x.empty() && run.cluster.failed_x.size() == n)
        ending.failed_x = run.cluster.failed_x;
    ending.end = classify_end(run, condition);
    ending.restarts = run.restarts;
    const bool keep = run.arguments.record.keep_evaluations;
    const bool restarting = run.arguments.strategy.restarts > 0;
    Result<StrategyOutcome, MinimizeError>& outcome = *run.outcome;
    if (ending.end == SearchEnd::completed) {
        StrategyOutcome& completed = outcome.value();
        if (space) completed.outcome.best_x = space->to_model(completed.outcome.best_x);
        to_model(space, completed.outcome.history);
        Held result = encode_result(std::move(completed.outcome), restarting);
        if (completed.polish) attach_polish_report(result.get(), *completed.polish);
        return encode_search_answer(ending, result.get(), condition, R_NilValue, keep, n);
    }
    ending.in_polish = !outcome.ok() && outcome.error().in_polish;
    std::vector<LoopRecord> history = outcome.ok() ? std::move(outcome.value().outcome.history)
                                                   : std::move(outcome.error().history);
    // A run stopped inside a polish: the polishes so far, their values for R
    // to fill in from the history and the best point.
    const std::size_t polishes = outcome.ok() ? 0 : outcome.error().polishes_begun;
    const std::size_t polish_evaluations = outcome.ok() ? 0 : outcome.error().polish_evaluations;
    to_model(space, history);
    Held result = encode_early_end(ending, std::move(history), n, restarting);
    if (polishes > 0) {
        PolishReport stopped;
        stopped.polishes = polishes;
        stopped.evaluations = polish_evaluations;
        stopped.value_before = NA_REAL;
        stopped.value_after = NA_REAL;
        attach_polish_report(result.get(), stopped);
    }
    return encode_search_answer(ending, result.get(), condition, unusable, keep, n);
}

WorkOutcome search_work(SEXP arguments) {
    Held hold(arguments);
    auto decoded = decode_search_arguments(arguments);
    if (!decoded) return std::move(decoded).error();

    SearchRun run(decoded.value());
    if (std::optional<EvaluationLogWriter> log = open_log(decoded.value().record)) {
        if (log->failed()) return Failure{log->error()};
        run.log.emplace(std::move(*log));
    }
    Held caught = run_catching_conditions(run.jump, [&] { run_search(run); });
    if (!run.outcome) throw InternalFault("plexor: the search did not run");
    // A refused configuration is the call's error, as for plexor_minimize.
    if (!run.outcome->ok() && run.outcome->error().kind != MinimizeErrorKind::NonFiniteObjective)
        return Failure{run.outcome->error().message()};
    Held answer = encode_search(run, caught.get());
    if (run.jump.escaped()) return encode_escaped_answer(answer.get(), run.jump.token());
    return answer;
}

// The frame in which fn is called, where an escaped answer is left.
SEXP fn_frame(SEXP arguments) { return NamedList(arguments).get_or_null("frame"); }

}  // namespace

}  // namespace plexor

extern "C" SEXP wrap__plexor_search(SEXP arguments) {
    SEXP answer = plexor::call_gate([&] { return plexor::search_work(arguments); },
                                    "User function panicked: plexor_search");
    return plexor::continue_escaped_jump(answer, plexor::fn_frame(arguments));
}
