/*
 * Turns the R list of strategy options into a SearchStrategy before a search, and writes the
 * polish's numbers onto the result list after it. Decoding checks the fields one after another and
 * stops at the first refused one, whose Failure is returned in place of a strategy.
 * search_routine.cpp calls the attaching half for completed searches and for searches stopped
 * inside a polish.
 */
#include "search/strategy_settings.h"

#include <cmath>
#include <string>
#include <vector>

#include "core/drivers/restart_search.h"
#include "plumbing/decode.h"
#include "plumbing/named_list.h"
#include "plumbing/r_values.h"
#include "plumbing/unwind_protect.h"

namespace plexor {

// Takes a double vector of length one, so an integer vector is refused, and so is NULL from an
// absent field.
Result<std::size_t, Failure> decode_restarts(SEXP restarts) {
    if (TYPEOF(restarts) != REALSXP || Rf_xlength(restarts) != 1)
        return Failure{"`restarts` must be a whole number of at least 0, or Inf"};
    const double count = REAL(restarts)[0];
    // Inf has to be taken out first, since the upper bound below would refuse it.
    if (count == R_PosInf) return kUnboundedRestarts;
    // Written as !(count >= 0) so that NaN and NA are refused too. 3 passes, while 2.5 differs
    // from its floor of 2. The upper bound keeps the cast in range.
    if (!(count >= 0) || count != std::floor(count) || count > 2147483647.0)
        return Failure{"`restarts` must be a whole number of at least 0, or Inf"};
    return static_cast<std::size_t>(count);
}

// A NULL strategy gives the defaults of SearchStrategy. A list must carry `restarts`, because
// decode_restarts refuses NULL.
Result<SearchStrategy, Failure> decode_strategy(SEXP strategy) {
    SearchStrategy decoded;
    if (strategy == R_NilValue) return decoded;
    const NamedList fields(strategy);
    if (!fields.valid()) return Failure{"the search strategy must be a named list"};
    auto restarts = decode_restarts(fields.get_or_null("restarts"));
    if (!restarts) return std::move(restarts).error();
    decoded.restarts = restarts.value();
    auto stagnation = decode_double(fields.get_or_null("stagnation"));
    // NaN < 0 is false, so the isfinite test is what stops NaN, as well as Inf.
    if (!stagnation || !std::isfinite(stagnation.value()) || stagnation.value() < 0)
        return Failure{"`stagnation` must be a finite number of at least 0"};
    decoded.stagnation = stagnation.value();
    // Absent: the best value, as before the choice existed.
    SEXP scale_field = fields.get_or_null("stagnation_scale");
    if (scale_field != R_NilValue) {
        auto scale = decode_string(scale_field);
        // A value that does not decode matches none of the names and gets the same refusal as an
        // unknown name.
        const std::string measured = scale ? scale.value() : std::string();
        if (measured == "value") {
            decoded.stagnation_scale = StagnationScale::value;
        } else if (measured == "spread") {
            decoded.stagnation_scale = StagnationScale::spread;
        } else {
            return Failure{"`stagnation_scale` must be one of \"value\", \"spread\""};
        }
    }
    // Unlike `stagnation_scale`, this field has no branch for being absent.
    auto polish = decode_string(fields.get_or_null("polish"));
    const std::string when = polish ? polish.value() : std::string();
    if (when == "none") {
        decoded.polish = PolishWhen::none;
    } else if (when == "end") {
        decoded.polish = PolishWhen::end;
    } else if (when == "each") {
        decoded.polish = PolishWhen::each;
    } else if (when == "both") {
        decoded.polish = PolishWhen::both;
    } else {
        return Failure{"`polish` must be one of \"none\", \"end\", \"each\", \"both\""};
    }
    auto evaluations = decode_int32(fields.get_or_null("polish_evaluations"));
    // The sign is tested before the cast to std::size_t, where -1 would wrap to a huge count. 0 is
    // let through.
    if (!evaluations || evaluations.value() < 0)
        return Failure{"`polish_evaluations` must be a whole number of at least 0"};
    decoded.polish_evaluations = static_cast<std::size_t>(evaluations.value());
    // Absent: the compass steps, as before the choice existed.
    SEXP method_field = fields.get_or_null("polish_method");
    if (method_field != R_NilValue) {
        auto method = decode_string(method_field);
        const std::string named = method ? method.value() : std::string();
        if (named == "compass") {
            decoded.polish_method = PolishMethod::compass;
        } else if (named == "cmaes") {
            decoded.polish_method = PolishMethod::cmaes;
        } else if (named == "cmaes+compass") {
            decoded.polish_method = PolishMethod::cmaes_compass;
        } else {
            return Failure{"`polish_method` must be one of \"compass\", \"cmaes\", \"cmaes+compass\""};
        }
    }
    // Absent: the doubling schedule, as before the choice existed.
    SEXP schedule_field = fields.get_or_null("restart_schedule");
    if (schedule_field != R_NilValue) {
        auto schedule = decode_string(schedule_field);
        const std::string named = schedule ? schedule.value() : std::string();
        if (named == "doubling") {
            decoded.restart_schedule = RestartSchedule::doubling;
        } else if (named == "alternating") {
            decoded.restart_schedule = RestartSchedule::alternating;
        } else {
            return Failure{"`restart_schedule` must be one of \"doubling\", \"alternating\""};
        }
    }
    return decoded;
}

// Changes `result` in place, so the caller must keep it protected, as encode_search does with a
// Held.
void attach_polish_report(SEXP result, const PolishReport& report) {
    Held values = new_doubles({static_cast<double>(report.polishes),
                               static_cast<double>(report.evaluations), report.value_before,
                               report.value_after});
    // Rf_install and Rf_setAttrib can allocate and raise an R error, whose long jump would skip
    // C++ destructors. The Held keeps `values` alive meanwhile.
    run_unwind_protected([&] {
        return Rf_setAttrib(result, Rf_install("polish"), values.get());
    });
    // Without ends the attribute "polish_ends" is not set at all.
    if (report.ends.empty()) return;
    // Each polish's end: the run's evaluations by then, then its best value.
    std::vector<double> ends;
    // Ends (100, 1.5) and (250, 0.5) become 100, 250, 1.5, 0.5, so a reader splits the vector at
    // half its length.
    ends.reserve(2 * report.ends.size());
    for (const PolishEnd& end : report.ends) ends.push_back(static_cast<double>(end.evaluations));
    for (const PolishEnd& end : report.ends) ends.push_back(end.best_f);
    Held held = new_doubles(ends);
    run_unwind_protected([&] {
        return Rf_setAttrib(result, Rf_install("polish_ends"), held.get());
    });
}

}  // namespace plexor
