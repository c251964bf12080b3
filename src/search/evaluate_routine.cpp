// Calls of the user's `fn` beside a search, made by the library as the search
// makes them (objective_call.h): at the points of a log that is resumed, to
// check them, and around the best point for its Hessian. The points are the
// model's, every parameter given; none of these calls is logged or counted
// among the search's evaluations. A condition that leaves `fn` ends the calls
// and comes back in the answer; a jump beyond plexor() is continued.
#include <cmath>
#include <cstddef>
#include <utility>
#include <vector>

#include "core/drivers/numeric_hessian.h"
#include "plumbing/call_gate.h"
#include "plumbing/catch_conditions.h"
#include "plumbing/decode.h"
#include "plumbing/held_jump.h"
#include "plumbing/named_list.h"
#include "plumbing/r_values.h"
#include "search/objective_call.h"
#include "search/search_arguments.h"
#include "search/search_ending.h"
#include "search/search_service_routines.h"

namespace plexor {

namespace {

// What the calls leave behind once their objects are gone.
struct Calls {
    std::vector<double> values;
    HessianReport hessian;
    std::vector<std::size_t> coordinates;
    Held unusable;
};

Result<std::vector<std::vector<double>>, Failure> decode_points(SEXP points, std::size_t n) {
    if (TYPEOF(points) != VECSXP) return Failure{"`points` must be a list of points"};
    std::vector<std::vector<double>> decoded;
    for (R_xlen_t i = 0; i < Rf_xlength(points); ++i) {
        SEXP point = VECTOR_ELT(points, i);
        if (TYPEOF(point) != REALSXP || static_cast<std::size_t>(Rf_xlength(point)) != n)
            return Failure{"each point must give a value for every parameter"};
        decoded.emplace_back(REAL(point), REAL(point) + n);
    }
    return decoded;
}

// list(values, failed, condition, unusable): fn's own values at the points
// (NaN where it gave no number), the 1-based point at which it failed (0 for
// none), the condition that left it and what it returned there.
// For a Hessian: list(hessian, coordinates, steps, evaluations, failed,
// condition, unusable).
Held encode_calls(const Calls& calls, bool hessian, SEXP condition, std::size_t failed) {
    if (!hessian) {
        Held list = new_vector(VECSXP, 4);
        set_list_element(list.get(), 0, new_doubles(calls.values).get());
        set_list_element(list.get(), 1, new_integer(static_cast<int>(failed)).get());
        set_list_element(list.get(), 2, condition);
        set_list_element(list.get(), 3, calls.unusable.get());
        set_names(list.get(), {"values", "failed", "condition", "unusable"});
        return list;
    }
    const std::size_t k = calls.coordinates.size();
    Held matrix = new_matrix(k, k);
    for (std::size_t a = 0; a < k; ++a)
        for (std::size_t b = 0; b < k; ++b) REAL(matrix.get())[b * k + a] = calls.hessian.matrix[a * k + b];
    std::vector<double> coordinates;
    for (std::size_t i : calls.coordinates) coordinates.push_back(static_cast<double>(i + 1));
    Held list = new_vector(VECSXP, 7);
    set_list_element(list.get(), 0, matrix.get());
    set_list_element(list.get(), 1, new_doubles(coordinates).get());
    set_list_element(list.get(), 2, new_doubles(calls.hessian.steps).get());
    set_list_element(list.get(), 3,
                     new_integer(static_cast<int>(calls.hessian.evaluations)).get());
    set_list_element(list.get(), 4, new_logical(calls.hessian.complete ? 0 : 1).get());
    set_list_element(list.get(), 5, condition);
    set_list_element(list.get(), 6, calls.unusable.get());
    set_names(list.get(), {"hessian", "coordinates", "steps", "evaluations", "failed", "condition",
                           "unusable"});
    return list;
}

// The magnitude of each differentiated parameter, for its step: its value on
// the log scale, its distance from 0 or 1 on the logit scale, otherwise its
// value or a tenth of its range, whichever is larger (a parameter near 0).
std::vector<double> hessian_scales(const WorkerArguments& search, const std::vector<double>& x,
                                   const std::vector<std::size_t>& coordinates,
                                   const std::vector<double>& lower,
                                   const std::vector<double>& upper) {
    std::vector<double> scales;
    for (std::size_t i : coordinates) {
        const ParameterScale scale =
            search.space ? search.space->parameters()[i].scale : ParameterScale::linear;
        if (scale == ParameterScale::log) {
            scales.push_back(std::fabs(x[i]));
        } else if (scale == ParameterScale::logit) {
            scales.push_back(std::fmin(x[i], 1.0 - x[i]));
        } else {
            scales.push_back(std::fmax(std::fabs(x[i]), 0.1 * (upper[i] - lower[i])));
        }
    }
    return scales;
}

// `hessian`: `points` is the one point (a double vector) to differentiate at.
WorkOutcome evaluate_work(SEXP arguments, SEXP points, bool hessian) {
    Held holds[] = {Held(arguments), Held(points)};
    auto decoded = decode_worker_arguments(arguments);
    if (!decoded) return std::move(decoded).error();
    const WorkerArguments& search = decoded.value();
    const std::size_t n = search.model_size();
    std::vector<std::vector<double>> at;
    if (hessian) {
        Held wrapped = new_vector(VECSXP, 1);
        set_list_element(wrapped.get(), 0, points);
        auto one = decode_points(wrapped.get(), n);
        if (!one) return std::move(one).error();
        at = std::move(one).value();
    } else {
        auto many = decode_points(points, n);
        if (!many) return std::move(many).error();
        at = std::move(many).value();
    }
    const NamedList fields(arguments);
    auto lower = decode_doubles(fields.get_or_null("lower"));
    auto upper = decode_doubles(fields.get_or_null("upper"));
    if (!lower || !upper || lower.value().size() != n || upper.value().size() != n)
        return Failure{"`lower` and `upper` must give a bound for every parameter"};

    HeldJump jump;
    Calls calls;
    std::size_t failed = 0;
    // The parameters the Hessian differentiates: the free ones, less integers.
    for (std::size_t i = 0; i < n; ++i) {
        const bool free = !search.space || !search.space->fixed(i);
        const bool integer = search.space && search.space->parameters()[i].integer;
        if (free && !integer) calls.coordinates.push_back(i);
    }
    Held condition = run_catching_conditions(jump, [&] {
        ObjectiveCall call(search.minimize.fun, search.call.frame, search.call.names, jump);
        if (hessian) {
            const std::vector<double> scales =
                hessian_scales(search, at[0], calls.coordinates, lower.value(), upper.value());
            calls.hessian = numeric_hessian(ObjectiveFn(call), at[0], calls.coordinates, scales,
                                            lower.value(), upper.value());
        } else {
            for (const std::vector<double>& x : at) {
                const double value = call(x.data(), n);
                calls.values.push_back(value);
                if (jump.stop().requested) {
                    failed = calls.values.size();
                    break;
                }
            }
        }
        calls.unusable = Held(call.unusable_value());
    });
    Held answer = encode_calls(calls, hessian, condition.get(), failed);
    if (jump.escaped()) return encode_escaped_answer(answer.get(), jump.token());
    return answer;
}

SEXP fn_frame(SEXP arguments) { return NamedList(arguments).get_or_null("frame"); }

}  // namespace

}  // namespace plexor

extern "C" SEXP wrap__plexor_evaluate(SEXP arguments, SEXP points) {
    SEXP answer = plexor::call_gate(
        [&] { return plexor::evaluate_work(arguments, points, false); },
        "User function panicked: plexor_evaluate");
    return plexor::continue_escaped_jump(answer, plexor::fn_frame(arguments));
}

extern "C" SEXP wrap__plexor_hessian(SEXP arguments, SEXP par) {
    SEXP answer = plexor::call_gate([&] { return plexor::evaluate_work(arguments, par, true); },
                                    "User function panicked: plexor_hessian");
    return plexor::continue_escaped_jump(answer, plexor::fn_frame(arguments));
}
