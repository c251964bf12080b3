/*
 * Decodes the search's named R list in layers: the parameter space, the minimiser's arguments, how
 * fn is called, and for a whole search also progress, cluster, record, batch and strategy. The
 * order matters, because the later length checks need the model's size, which comes from the space
 * or, without one, from the decoded bounds. The first refusal ends the decoding. Fields such as
 * `frame`, `names` and `reporter` are kept as bare SEXPs, so the R list must stay protected for as
 * long as the decoded arguments are used.
 */
#include "search/search_arguments.h"

#include <cmath>
#include <optional>
#include <string>
#include <utility>

#include "plumbing/decode.h"
#include "plumbing/named_list.h"
#include "plumbing/r_values.h"
#include "search/parameter_space_arguments.h"
#include "search/strategy_settings.h"

namespace plexor {


Result<DecodedArguments, Failure> decode_minimizer_arguments(SEXP fields,
                                                            const ParameterSpace* space) {
    const NamedList list(fields);
    if (!list.valid()) return Failure{"the search's arguments must be a named list"};
    // The order is that of the positions decode_arguments reads: these twelve names fill slots 0
    // to 11, with `lower` in 1 and `upper` in 2, the slots that a parameter space overwrites
    // below. Reordering them would pass values off as other arguments.
    static const char* const names[] = {
        "fn",        "lower",         "upper",  "max_evaluations",    "kstop",
        "pcento",    "seed",          "complexes", "points_per_complex", "simplex_size",
        "evolution_steps", "min_complexes"};
    MinimizeArguments arguments;
    std::size_t i = 0;
    for (const char* name : names) {
        auto value = list[name];
        if (!value) return std::move(value).error();
        arguments[i++] = value.value();
    }
    auto x0 = list["x0"];
    if (!x0) return std::move(x0).error();
    auto epsilon = list["parameter_epsilon"];
    if (!epsilon) return std::move(epsilon).error();
    // Slot 12 is not a field of the list but follows from `x0`: TRUE when a start is given, FALSE
    // when it is NULL.
    Held include_initial = new_logical(x0.value() != R_NilValue ? 1 : 0);
    arguments[12] = include_initial.get();
    arguments[13] = x0.value();
    // The search's box and start, on the free parameters' search scale;
    // decode_arguments holds them from here.
    Held search_box[3];
    if (space) {
        // The Held array is declared outside this branch so that the new vectors stay protected
        // until decode_arguments is called at the end.
        search_box[0] = new_doubles(space->search_lower());
        search_box[1] = new_doubles(space->search_upper());
        arguments[1] = search_box[0].get();
        arguments[2] = search_box[1].get();
        if (x0.value() != R_NilValue) {
            auto start = decode_doubles(x0.value());
            // `x0` counts the fixed parameters as well, and its length is checked before to_search
            // reads it. With three parameters of which one is fixed, three values are required
            // here and the start passed on has two.
            if (!start || start.value().size() != space->model_size())
                return Failure{"`x0` must give one value per parameter"};
            search_box[2] = new_doubles(space->to_search(start.value()));
            arguments[13] = search_box[2].get();
        }
    }
    arguments[14] = epsilon.value();
    return decode_arguments(arguments);
}

namespace {

// `n` is the model's number of parameters, not the number of free ones, because the names go on
// the x that fn receives.
Result<FnCallInputs, Failure> decode_fn_call(const NamedList& list, std::size_t n) {
    FnCallInputs inputs;
    auto frame = list["frame"];
    if (!frame) return std::move(frame).error();
    if (!Rf_isEnvironment(frame.value())) return Failure{"`frame` must be an environment"};
    inputs.frame = frame.value();
    auto names = list["names"];
    if (!names) return std::move(names).error();
    if (names.value() != R_NilValue &&
        (TYPEOF(names.value()) != STRSXP ||
         static_cast<std::size_t>(Rf_xlength(names.value())) != n))
        return Failure{"`names` must be NULL or one name per parameter"};
    inputs.names = names.value();
    auto fnscale = list["fnscale"];
    if (!fnscale) return std::move(fnscale).error();
    auto scale = decode_double(fnscale.value());
    if (!scale) return Failure{scale.error().message()};
    // fn's value is divided by this number: zero would make it infinite or NaN, and an infinite
    // scale would turn finite values into zero. A negative scale is allowed and turns a
    // maximisation into a minimisation: with -1, a value of 5 is searched as -5.
    if (!std::isfinite(scale.value()) || scale.value() == 0.0)
        return Failure{"`fnscale` must be a finite non-zero number"};
    inputs.fnscale = scale.value();
    auto nonfinite = list["nonfinite_worst"];
    if (!nonfinite) return std::move(nonfinite).error();
    auto worst = decode_logical(nonfinite.value());
    if (!worst) return Failure{worst.error().message()};
    inputs.nonfinite_worst = worst.value();
    return inputs;
}

// Here an empty optional means success, unlike in the decoders that return a Result. Fields are
// written to `arguments` as they are read, so after a refusal it may be partly filled.
std::optional<Failure> decode_progress(const NamedList& list, SearchArguments& arguments) {
    const SEXP reporter = list.get_or_null("reporter");
    if (reporter != R_NilValue && !Rf_isFunction(reporter))
        return Failure{"`reporter` must be NULL or a function"};
    arguments.reporter = reporter;
    auto every = decode_optional_int32(list.get_or_null("report_every"));
    if (!every) return Failure{every.error().message()};
    if (every.value() && *every.value() < 1) return Failure{"`report_every` must be positive"};
    // A given count is at least 1, so 0 can stand for no count. ProgressReport takes a remainder
    // by its count, so this 0 must not reach it.
    arguments.report_every = every.value() ? static_cast<std::size_t>(*every.value()) : 0;
    const SEXP seconds_field = list.get_or_null("report_seconds");
    if (seconds_field != R_NilValue) {
        auto seconds = decode_double(seconds_field);
        if (!seconds) return Failure{seconds.error().message()};
        // Written as a negation so that NaN is refused as well; zero is accepted.
        if (!(seconds.value() >= 0)) return Failure{"`report_seconds` must not be negative"};
        arguments.report_seconds = seconds.value();
    }
    return std::nullopt;
}

std::optional<Failure> decode_cluster(const NamedList& list, SearchArguments& arguments) {
    auto driver = decode_string(list.get_or_null("driver"));
    // A driver that does not decode as a string becomes the empty string and so ends in the
    // refusal below, with the same text as an unknown name.
    const std::string kind = driver ? driver.value() : std::string();
    if (kind == "serial") {
        arguments.driver = SearchDriverKind::serial;
    } else if (kind == "independent") {
        arguments.driver = SearchDriverKind::independent;
    } else {
        return Failure{"`driver` must be \"serial\" or \"independent\""};
    }
    const SEXP dispatch = list.get_or_null("dispatch");
    if (dispatch != R_NilValue && !Rf_isFunction(dispatch))
        return Failure{"`dispatch` must be NULL or a function"};
    // This reads the driver kind set just above, so it has to come after that choice.
    if (dispatch != R_NilValue && arguments.driver != SearchDriverKind::independent)
        return Failure{"only the search of independent complexes runs on a cluster"};
    arguments.dispatch = dispatch;
    const SEXP relay = list.get_or_null("relay");
    // A relay without a dispatcher is refused even if it is a function.
    if (relay != R_NilValue && (dispatch == R_NilValue || !Rf_isFunction(relay)))
        return Failure{"`relay` must be NULL, or a function beside `dispatch`"};
    arguments.relay = relay;
    const SEXP workers_field = list.get_or_null("workers");
    if (workers_field != R_NilValue) {
        auto workers = decode_int32(workers_field);
        if (!workers) return Failure{workers.error().message()};
        if (workers.value() < 1) return Failure{"`workers` must be positive"};
        arguments.workers = static_cast<std::size_t>(workers.value());
    }
    return std::nullopt;
}

}  // namespace

Result<WorkerArguments, Failure> decode_worker_arguments(SEXP list) {
    const NamedList fields(list);
    if (!fields.valid()) return Failure{"the search's arguments must be a named list"};
    WorkerArguments arguments;
    auto space = decode_parameter_space(fields);
    if (!space) return std::move(space).error();
    // The space is moved into place before mapping() is called, because the pointer that mapping()
    // returns refers to this member.
    arguments.space = std::move(space).value();
    auto minimize = decode_minimizer_arguments(list, arguments.mapping());
    if (!minimize) return std::move(minimize).error();
    arguments.minimize = std::move(minimize).value();
    auto call = decode_fn_call(fields, arguments.model_size());
    if (!call) return std::move(call).error();
    arguments.call = call.value();
    const SEXP evaluation = fields.get_or_null("evaluation");
    if (evaluation != R_NilValue && (TYPEOF(evaluation) != INTSXP || Rf_xlength(evaluation) != 1))
        return Failure{"`evaluation` must be NULL or one integer"};
    // The R vector itself is kept, not its number, because the worker writes its progress into it.
    arguments.evaluation = evaluation;
    return arguments;
}

Result<SearchArguments, Failure> decode_search_arguments(SEXP list) {
    auto search = decode_worker_arguments(list);
    if (!search) return std::move(search).error();
    SearchArguments arguments;
    arguments.search = std::move(search).value();
    const NamedList fields(list);
    if (auto refusal = decode_progress(fields, arguments)) return std::move(*refusal);
    if (auto refusal = decode_cluster(fields, arguments)) return std::move(*refusal);
    // Replayed rows are checked against the model's full number of parameters, so a fixed
    // parameter still takes up a column in each row.
    auto record = decode_record(fields.get_or_null("record"), arguments.search.model_size());
    if (!record) return std::move(record).error();
    arguments.record = std::move(record).value();
    const SEXP batch = fields.get_or_null("batch");
    if (batch != R_NilValue) {
        auto flag = decode_logical(batch);
        if (!flag) return Failure{flag.error().message()};
        arguments.batch = flag.value();
    }
    auto strategy = decode_strategy(fields.get_or_null("strategy"));
    if (!strategy) return std::move(strategy).error();
    arguments.strategy = strategy.value();
    return arguments;
}

}  // namespace plexor
