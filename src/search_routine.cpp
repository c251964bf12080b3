// The search routine of plexor(): the library calls the user's `fn` itself,
// through a stack of small layers, and a search that `fn` ends (an error, an
// unusable value, an interrupt) still returns the work done.
//
// The layers between the core and `fn` are those of objective_stack.h.
#include <cmath>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "call_gate.h"
#include "catch_conditions.h"
#include "core/minimize.h"
#include "decode.h"
#include "decode_arguments.h"
#include "encode_result.h"
#include "held_jump.h"
#include "internal_fault.h"
#include "objective_call.h"
#include "objective_stack.h"
#include "r_api_lock.h"
#include "r_values.h"
#include "record_settings.h"
#include "routines.h"

namespace plexor {

namespace {

struct SearchInputs {
    DecodedArguments minimize;
    RecordSettings record;
    SEXP frame = R_NilValue;
    SEXP names = R_NilValue;
    double fnscale = 1.0;
    SEXP reporter = R_NilValue;
    std::size_t report_every = 0;  // 0: no progress reports
    bool nonfinite_worst = false;  // non-finite values count as the worst, not as failures
};

// What a search leaves behind, whichever way it ended.
struct SearchRun {
    explicit SearchRun(const SearchInputs& search_inputs) : inputs(search_inputs) {}

    const SearchInputs& inputs;
    HeldJump jump;
    Held caught;  // the condition that left `fn`, once caught
    std::optional<Result<MinimizeOutcome, MinimizeError>> outcome;
    // What the watch saw, copied out before the layers go.
    std::size_t completed = 0;
    bool has_best = false;
    double best_f = 0.0;
    std::vector<double> best_x;
    std::size_t failed_evaluation = 0;
    std::vector<double> failed_x;
    Held unusable_value;
    std::size_t mismatch = 0;       // the replayed evaluation whose point differed
    std::size_t nonfinite = 0;      // evaluations whose value counted as the worst
    bool all_initial_nonfinite = false;
    std::vector<double> kept;       // the evaluations kept, when asked for
    std::string log_error;
    std::optional<EvaluationLogWriter> log;
};

// One whole search; every layer is made and destroyed here.
void run_search(SearchRun& run) {
    const SearchInputs& inputs = run.inputs;
    StackSettings settings;
    settings.n = inputs.minimize.lower.size();
    settings.fnscale = inputs.fnscale;
    settings.nonfinite_worst = inputs.nonfinite_worst;
    settings.initial_population = initial_population_size(inputs.minimize);
    settings.reporter = inputs.reporter;
    settings.frame = inputs.frame;
    settings.report_every = inputs.report_every;
    ObjectiveCall call(inputs.minimize.fun, inputs.frame, inputs.names, run.jump);
    ObjectiveStack stack(ObjectiveFn(call), settings, inputs.record, run.log, run.jump);
    run.outcome.emplace(minimize(stack.top(), inputs.minimize.lower, inputs.minimize.upper,
                                 inputs.minimize.options));
    const EvaluationWatch& watch = stack.watch();
    run.completed = watch.completed();
    run.has_best = watch.has_best();
    run.best_f = watch.best_f();
    run.best_x = watch.best_x();
    run.failed_evaluation = watch.failed_evaluation();
    run.failed_x = watch.failed_x();
    run.unusable_value = Held(call.unusable_value());
    run.mismatch = stack.mismatch();
    run.nonfinite = stack.nonfinite();
    run.all_initial_nonfinite = stack.all_initial_nonfinite();
    run.kept = stack.kept_rows();
    if (run.log && run.log->failed()) run.log_error = run.log->error();
}

bool inherits_class(SEXP object, const char* name) {
    return with_r_api_lock([&] { return Rf_inherits(object, name) != 0; });
}

Held doubles_of(const std::vector<double>& values) {
    Held vector = new_vector(REALSXP, values.size());
    std::copy(values.begin(), values.end(), REAL(vector.get()));
    return vector;
}

// The best point and value of the evaluations made, the loops completed and
// a termination that says why the search ended early.
Held encode_partial(const SearchRun& run, std::vector<LoopRecord> history, const char* why) {
    const std::size_t n = run.inputs.minimize.lower.size();
    PartialOutcome partial;
    partial.best_x = run.has_best ? run.best_x : std::vector<double>(n, NA_REAL);
    partial.best_f = run.has_best ? run.best_f : NA_REAL;
    partial.evaluations = run.completed;
    partial.loops = history.empty() ? 0 : history.size() - 1;
    partial.termination = why;
    partial.history = std::move(history);
    return encode_partial_result(std::move(partial));
}

// list(status, result, evaluation, x, value, condition, log_error, evaluations).
Held encode_search(SearchRun& run) {
    SEXP condition = run.caught.get();
    Result<MinimizeOutcome, MinimizeError>& outcome = *run.outcome;
    const char* status = "completed";
    Held result;
    if (run.jump.held() || !outcome.ok()) {
        const bool interrupted = condition != R_NilValue && inherits_class(condition, "interrupt");
        status = run.mismatch > 0               ? "mismatch"
                 : run.all_initial_nonfinite ? "all_nonfinite"
                 : interrupted               ? "interrupted"
                                             : "failed";
        std::vector<LoopRecord> history =
            outcome.ok() ? std::move(outcome.value().history) : std::move(outcome.error().history);
        result = encode_partial(run, std::move(history), status);
    } else {
        result = encode_result(std::move(outcome).value());
    }
    const bool ended_early = std::string_view(status) != "completed";
    Held list = new_vector(VECSXP, 9);
    set_list_element(list.get(), 0, new_string(status).get());
    set_list_element(list.get(), 1, result.get());
    if (ended_early) {
        const std::size_t evaluation =
            run.mismatch > 0 ? run.mismatch
            : run.failed_evaluation > 0 ? run.failed_evaluation
                                        : run.completed + 1;
        set_list_element(list.get(), 2, new_integer(static_cast<int>(evaluation)).get());
        set_list_element(list.get(), 3, doubles_of(run.failed_x).get());
        if (condition == R_NilValue) set_list_element(list.get(), 4, run.unusable_value.get());
        set_list_element(list.get(), 5, condition);
        if (!run.log_error.empty()) set_list_element(list.get(), 6, new_string(run.log_error).get());
    }
    if (run.inputs.record.keep_evaluations) set_list_element(list.get(), 7, doubles_of(run.kept).get());
    set_list_element(list.get(), 8, new_integer(static_cast<int>(run.nonfinite)).get());
    set_names(list.get(), {"status", "result", "evaluation", "x", "value", "condition", "log_error",
                           "evaluations", "nonfinite"});
    return list;
}

Result<SearchInputs, Failure> decode_search(SEXP arguments, SEXP frame, SEXP names, SEXP fnscale,
                                            SEXP reporter, SEXP report_every, SEXP record,
                                            SEXP nonfinite_worst) {
    if (TYPEOF(arguments) != VECSXP ||
        static_cast<std::size_t>(Rf_xlength(arguments)) != minimize_argument_count)
        return Failure{"the search's arguments must be a list of 15 elements"};
    MinimizeArguments minimize_arguments;
    for (std::size_t i = 0; i < minimize_argument_count; ++i)
        minimize_arguments[i] = VECTOR_ELT(arguments, static_cast<R_xlen_t>(i));
    auto decoded = decode_arguments(minimize_arguments);
    if (!decoded) return std::move(decoded).error();

    SearchInputs inputs;
    inputs.minimize = std::move(decoded).value();
    const std::size_t n = inputs.minimize.lower.size();
    if (!Rf_isEnvironment(frame)) return Failure{"`frame` must be an environment"};
    inputs.frame = frame;
    if (names != R_NilValue &&
        (TYPEOF(names) != STRSXP || static_cast<std::size_t>(Rf_xlength(names)) != n))
        return Failure{"`names` must be NULL or one name per parameter"};
    inputs.names = names;
    auto scale = decode_double(fnscale);
    if (!scale) return Failure{scale.error().message()};
    if (!std::isfinite(scale.value()) || scale.value() == 0.0)
        return Failure{"`fnscale` must be a finite non-zero number"};
    inputs.fnscale = scale.value();
    if (reporter != R_NilValue && !Rf_isFunction(reporter))
        return Failure{"`reporter` must be NULL or a function"};
    inputs.reporter = reporter;
    auto every = decode_optional_int32(report_every);
    if (!every) return Failure{every.error().message()};
    if (every.value() && *every.value() < 1) return Failure{"`report_every` must be positive"};
    inputs.report_every = every.value() ? static_cast<std::size_t>(*every.value()) : 0;
    auto settings = decode_record(record, n);
    if (!settings) return std::move(settings).error();
    inputs.record = std::move(settings).value();
    auto worst = decode_logical(nonfinite_worst);
    if (!worst) return Failure{worst.error().message()};
    inputs.nonfinite_worst = worst.value();
    return inputs;
}

WorkOutcome search_work(SEXP arguments, SEXP frame, SEXP names, SEXP fnscale, SEXP reporter,
                        SEXP report_every, SEXP record, SEXP nonfinite_worst) {
    Held holds[] = {Held(arguments), Held(frame),        Held(names),  Held(fnscale),
                    Held(reporter),  Held(report_every), Held(record), Held(nonfinite_worst)};
    auto inputs = decode_search(arguments, frame, names, fnscale, reporter, report_every, record,
                                nonfinite_worst);
    if (!inputs) return std::move(inputs).error();

    SearchRun run(inputs.value());
    if (std::optional<EvaluationLogWriter> log = open_log(inputs.value().record)) {
        if (log->failed()) return Failure{log->error()};
        run.log.emplace(std::move(*log));
    }
    run.caught = run_catching_conditions(run.jump, [&] { run_search(run); });
    if (!run.outcome) throw InternalFault("plexor: the search did not run");
    Result<MinimizeOutcome, MinimizeError>& outcome = *run.outcome;
    // A refused configuration is the call's error, as for plexor_minimize.
    if (!outcome.ok() && outcome.error().kind != MinimizeErrorKind::NonFiniteObjective)
        return Failure{outcome.error().message()};
    return encode_search(run);
}

}  // namespace

}  // namespace plexor

extern "C" SEXP wrap__plexor_search(SEXP arguments, SEXP frame, SEXP names, SEXP fnscale,
                                    SEXP reporter, SEXP report_every, SEXP record,
                                    SEXP nonfinite_worst) {
    return plexor::call_gate(
        [&] {
            return plexor::search_work(arguments, frame, names, fnscale, reporter, report_every,
                                       record, nonfinite_worst);
        },
        "User function panicked: plexor_search");
}
