// The worker's side of a parallel search: one job (points of the initial
// batch, or one complex's evolution for one loop) run with the user's `fn`
// called on the worker, as plexor() calls it: fn(x, ...) with the parameter
// names on x and `fnscale` applied by the library. A condition that leaves
// `fn` ends the job and comes back in the answer, for the master to report.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "call_gate.h"
#include "catch_conditions.h"
#include "core/complex_task.h"
#include "core/nonfinite_as_worst.h"
#include "core/scaled_objective.h"
#include "decode.h"
#include "decode_arguments.h"
#include "held_jump.h"
#include "objective_call.h"
#include "search_service_routines.h"
#include "search_inputs.h"
#include "task_wire.h"

namespace plexor {

namespace {

// Keeps fn's own values, before any scaling, in the order of the calls.
class RawValues {
public:
    explicit RawValues(ObjectiveFn inner) noexcept : inner_(inner) {}

    double operator()(const double* x, std::size_t n) {
        values.push_back(inner_(x, n));
        return values.back();
    }

    std::vector<double> values;

private:
    ObjectiveFn inner_;
};

struct WorkerJob {
    SEXP job;
    const DecodedArguments& search;
    const Config& config;
    SEXP frame;
    SEXP names;
    double fnscale;
    bool nonfinite_worst;
};

// What the job leaves behind once its objects are gone.
struct WorkerRun {
    std::optional<ComplexTaskResult> evolved;  // a complex's job
    std::vector<double> values;
    Held unusable;
    bool malformed = false;
};

void run_job(const WorkerJob& job, HeldJump& jump, WorkerRun& run) {
    const std::size_t n = job.search.lower.size();
    ObjectiveCall call(job.search.fun, job.frame, job.names, jump);
    RawValues raw{ObjectiveFn(call)};
    ScaledObjective scaled(ObjectiveFn(raw), job.fnscale);
    // The job's steps see non-finite values as the master's search does; the
    // master alone judges a wholly non-finite initial population.
    NonFiniteAsWorst as_worst(ObjectiveFn(scaled), jump.stop(), SIZE_MAX);
    const ObjectiveFn minimised = job.nonfinite_worst ? ObjectiveFn(as_worst) : ObjectiveFn(scaled);
    if (is_points_job(job.job)) {
        std::vector<std::vector<double>> points;
        if (!decode_points_job(job.job, n, points)) {
            run.malformed = true;
            return;
        }
        for (const std::vector<double>& x : points)
            if (!std::isfinite(minimised(x.data(), n))) break;
    } else {
        ComplexTask task;
        if (!decode_task_job(job.job, n, job.config.points_per_complex, task)) {
            run.malformed = true;
            return;
        }
        run.evolved.emplace(evolve_complex(task, minimised, job.config,
                                           job.search.lower, job.search.upper));
    }
    run.values = std::move(raw.values);
    run.unusable = Held(call.unusable_value());
}

WorkOutcome worker_work(SEXP job, SEXP arguments, SEXP frame, SEXP names, SEXP fnscale,
                        SEXP nonfinite_worst) {
    Held holds[] = {Held(job),   Held(arguments), Held(frame),
                    Held(names), Held(fnscale),   Held(nonfinite_worst)};
    auto decoded = decode_argument_list(arguments);
    if (!decoded) return std::move(decoded).error();
    const DecodedArguments& search = decoded.value();
    auto config = resolve_config(search.options, search.lower, search.upper);
    if (!config) return Failure{config.error().message()};
    auto call = decode_fn_call(frame, names, fnscale, nonfinite_worst, search.lower.size());
    if (!call) return std::move(call).error();

    const WorkerJob worker_job{job,
                               search,
                               config.value(),
                               call.value().frame,
                               call.value().names,
                               call.value().fnscale,
                               call.value().nonfinite_worst};
    HeldJump jump;
    WorkerRun run;
    Held condition = run_catching_conditions(jump, [&] { run_job(worker_job, jump, run); });
    if (run.malformed) return Failure{"plexor: a worker received a malformed job"};
    if (run.evolved)
        return encode_task_answer(*run.evolved, run.values, condition.get(), run.unusable.get());
    return encode_points_answer(run.values, condition.get(), run.unusable.get());
}

}  // namespace

}  // namespace plexor

extern "C" SEXP wrap__plexor_worker(SEXP job, SEXP arguments, SEXP frame, SEXP names,
                                    SEXP fnscale, SEXP nonfinite_worst) {
    return plexor::call_gate(
        [&] {
            return plexor::worker_work(job, arguments, frame, names, fnscale, nonfinite_worst);
        },
        "User function panicked: plexor_worker");
}
