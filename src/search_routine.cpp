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
#include "core/restart_log_notes.h"
#include "core/restart_search.h"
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
#include "search_service_routines.h"
#include "search_inputs.h"
#include "search_ending.h"

namespace plexor {

namespace {

// The decoded arguments of one search. The SEXP fields are bare pointers that protect nothing:
// they stay valid because search_work holds the R arguments until the search is encoded.
struct SearchInputs {
    DecodedArguments minimize;
    RecordSettings record;
    SEXP frame = R_NilValue;
    SEXP names = R_NilValue;
    double fnscale = 1.0;
    SEXP reporter = R_NilValue;
    std::size_t report_every = 0;  // 0: no progress reports
    bool nonfinite_worst = false;  // non-finite values count as the worst, not as failures
    std::size_t restarts = 0;      // kUnboundedRestarts: until the budget is spent
};

// What a search leaves behind, whichever way it ended.
struct SearchRun {
    explicit SearchRun(const SearchInputs& search_inputs) : inputs(search_inputs) {}

    // A reference, not a copy, so the inputs must outlive the run; search_work declares them first
    // for that reason.
    const SearchInputs& inputs;
    HeldJump jump;
    Held caught;  // the condition that left `fn`, once caught
    // Empty until a minimiser has returned, which lets search_work tell a search that never
    // produced an outcome from one that ended with an error.
    std::optional<Result<MinimizeOutcome, MinimizeError>> outcome;
    std::size_t restarts_made = 0;
    SearchEnding ending;
    // Kept here and not in run_search, so that it can be opened before the search starts and
    // outlasts the layers that are given it.
    std::optional<EvaluationLogWriter> log;
};

// One whole search; every layer is made and destroyed here.
void run_search(SearchRun& run) {
    const SearchInputs& inputs = run.inputs;
    StackSettings settings;
    settings.n = inputs.minimize.lower.size();
    settings.fnscale = inputs.fnscale;
    settings.nonfinite_worst = inputs.nonfinite_worst;
    // The stack needs this size to judge whether the whole initial population was non-finite.
    settings.initial_population = initial_population_size(inputs.minimize);
    settings.reporter = inputs.reporter;
    settings.report_every = inputs.report_every;
    ObjectiveCall call(inputs.minimize.fun, inputs.frame, inputs.names, run.jump);
    ObjectiveStack stack(ObjectiveFn(call), settings, inputs.record, run.log, run.jump);
    // Both branches leave the same kind of value in run.outcome, so the encoding needs no separate
    // path for restarts. Without restarts the core's minimize is called directly; otherwise it is
    // handed to minimize_with_restarts as the search to repeat.
    if (inputs.restarts == 0) {
        run.outcome.emplace(minimize(stack.top(), inputs.minimize.lower, inputs.minimize.upper,
                                     inputs.minimize.options));
    } else {
        // Stays empty when there is no log, so restarts are then noted nowhere.
        RestartObserver observer;
        if (run.log)
            observer = RestartLogNotes(*run.log, inputs.record.log_next - 1,
                                       inputs.record.log_trailing_notes);
        auto ended = minimize_with_restarts(stack.top(), inputs.minimize.lower,
                                            inputs.minimize.upper, inputs.minimize.options,
                                            inputs.restarts, minimize, observer);
        // Unwraps the restart result into the plain outcome. On an error the count of restarts
        // stays at 0 and only the error is passed on.
        if (ended) {
            run.restarts_made = ended.value().restarts;
            run.outcome.emplace(std::move(ended.value().outcome));
        } else {
            run.outcome.emplace(std::move(ended).error());
        }
    }
    // Must come last, once the minimiser is done, and before this function returns: the stack and
    // the call are destroyed here, and the ending is the copy of their state that encode_search
    // reads.
    run.ending.capture(stack, call, run.log);
}

// Builds the answer from what the run left behind. It requires run.outcome to be set, which
// search_work checks first, and it moves the outcome's contents out, so it can be called only once
// per run.
Held encode_search(SearchRun& run) {
    const std::size_t n = run.inputs.minimize.lower.size();
    SEXP condition = run.caught.get();
    Result<MinimizeOutcome, MinimizeError>& outcome = *run.outcome;
    const bool restarting = run.inputs.restarts > 0;
    // An ok outcome alone is not enough: with a jump held, the search was cut short even if the
    // core returned normally, and it is reported as ended early.
    if (!run.jump.held() && outcome.ok()) {
        Held result = encode_result(std::move(outcome).value(), restarting);
        return encode_search_answer("completed", result.get(), run.ending, condition, R_NilValue,
                                    run.inputs.record.keep_evaluations, n, R_NilValue);
    }
    const char* status = early_end_status(run.ending, condition);
    // The loop history sits in the value or in the error, depending on how the core returned, and
    // either way the completed loops are kept. The best point, in contrast, comes from the ending.
    std::vector<LoopRecord> history =
        outcome.ok() ? std::move(outcome.value().history) : std::move(outcome.error().history);
    Held result = encode_early_end(run.ending, std::move(history), status, n, restarting);
    return encode_search_answer(status, result.get(), run.ending, condition,
                                run.ending.unusable_value.get(),
                                run.inputs.record.keep_evaluations, n, R_NilValue);
}

// Decodes step by step and returns the first failure, so the order decides which message a call
// with several bad arguments gets. The argument list has to come first, because the length of its
// lower bounds gives n, against which the names and the record are checked.
Result<SearchInputs, Failure> decode_search(SEXP arguments, SEXP frame, SEXP names, SEXP fnscale,
                                            SEXP reporter, SEXP report_every, SEXP record,
                                            SEXP nonfinite_worst, SEXP restarts) {
    auto decoded = decode_argument_list(arguments);
    if (!decoded) return std::move(decoded).error();
    SearchInputs inputs;
    inputs.minimize = std::move(decoded).value();
    const std::size_t n = inputs.minimize.lower.size();
    auto call = decode_fn_call(frame, names, fnscale, nonfinite_worst, n);
    if (!call) return std::move(call).error();
    inputs.frame = call.value().frame;
    inputs.names = call.value().names;
    inputs.fnscale = call.value().fnscale;
    inputs.nonfinite_worst = call.value().nonfinite_worst;
    auto progress = decode_progress(reporter, report_every);
    if (!progress) return std::move(progress).error();
    inputs.reporter = progress.value().reporter;
    inputs.report_every = progress.value().report_every;
    auto settings = decode_record(record, n);
    if (!settings) return std::move(settings).error();
    inputs.record = std::move(settings).value();
    auto count = decode_restarts(restarts);
    if (!count) return std::move(count).error();
    inputs.restarts = count.value();
    return inputs;
}

// Runs one search from raw R arguments to encoded answer: decode, open the log, search, then
// encode. Bad arguments, a log that cannot be opened and a refused configuration give a Failure; a
// search that fn ended gives an answer.
WorkOutcome search_work(SEXP arguments, SEXP frame, SEXP names, SEXP fnscale, SEXP reporter,
                        SEXP report_every, SEXP record, SEXP nonfinite_worst, SEXP restarts) {
    // Protects all nine arguments until this function returns, since decoding, fn itself and
    // encoding can allocate and so trigger R's garbage collector.
    Held holds[] = {Held(arguments),    Held(frame),  Held(names),
                    Held(fnscale),      Held(reporter), Held(report_every),
                    Held(record),       Held(nonfinite_worst), Held(restarts)};
    auto inputs = decode_search(arguments, frame, names, fnscale, reporter, report_every, record,
                                nonfinite_worst, restarts);
    if (!inputs) return std::move(inputs).error();

    SearchRun run(inputs.value());
    // Opened before fn is first called, so a log that fails to open costs no evaluations. When no
    // log is returned, run.log stays empty and the search runs without one.
    if (std::optional<EvaluationLogWriter> log = open_log(inputs.value().record)) {
        if (log->failed()) return Failure{log->error()};
        run.log.emplace(std::move(*log));
    }
    // The search hands everything back through `run`, because its layers are gone by the time this
    // returns. The returned condition is held in `caught`, which keeps it protected while the
    // answer is built.
    run.caught = run_catching_conditions(run.jump, [&] { run_search(run); });
    // Guards the dereference just below and the one in encode_search.
    if (!run.outcome) throw InternalFault("plexor: the search did not run");
    // NonFiniteObjective is the one error kind let through to encode_search, since it arises from
    // fn's values after work was done, and that work is still returned.
    Result<MinimizeOutcome, MinimizeError>& outcome = *run.outcome;
    // A refused configuration is the call's error, as for plexor_minimize.
    if (!outcome.ok() && outcome.error().kind != MinimizeErrorKind::NonFiniteObjective)
        return Failure{outcome.error().message()};
    return encode_search(run);
}

}  // namespace

}  // namespace plexor

// The entry point called from R. The search's C++ objects live inside search_work, so they are
// destroyed before the lambda hands its outcome to call_gate.
extern "C" SEXP wrap__plexor_search(SEXP arguments, SEXP frame, SEXP names, SEXP fnscale,
                                    SEXP reporter, SEXP report_every, SEXP record,
                                    SEXP nonfinite_worst, SEXP restarts) {
    return plexor::call_gate(
        [&] {
            return plexor::search_work(arguments, frame, names, fnscale, reporter, report_every,
                                       record, nonfinite_worst, restarts);
        },
        "User function panicked: plexor_search");
}
