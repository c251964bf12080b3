#include "search/cluster_work.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "plumbing/internal_fault.h"
#include "plumbing/r_values.h"
#include "search/task_wire.h"

namespace plexor {

namespace {

// Splits a batch of `count` points into jobs for `workers` workers: a few
// jobs per worker, so that a slow point holds back little.
std::size_t batch_job_size(std::size_t count, std::size_t workers) {
    const std::size_t jobs = std::max<std::size_t>(1, 2 * workers);
    return std::max<std::size_t>(1, (count + jobs - 1) / jobs);
}

[[noreturn]] void malformed() { throw InternalFault("plexor: a worker's answer is malformed"); }

// The value of an evaluation whose warning left the relay: the search ends there.
constexpr double failed_here = std::numeric_limits<double>::quiet_NaN();

}  // namespace

BatchValues ClusterWork::evaluate(const std::vector<std::vector<double>>& points) {
    std::vector<double> values;
    values.reserve(points.size());
    // The points the log holds are replayed here, the rest evaluated on the
    // cluster, as the search that wrote the log evaluated them.
    const std::size_t logged = std::min(points.size(), stack_.replay_left());
    ObjectiveFn replay = stack_.top();
    for (std::size_t i = 0; i < logged; ++i) {
        values.push_back(replay(points[i].data(), points[i].size()));
        if (!std::isfinite(values.back())) return values;
    }
    if (logged == points.size()) return values;
    const std::size_t left = points.size() - logged;
    const std::size_t size = batch_job_size(left, workers_);
    const std::size_t jobs_count = (left + size - 1) / size;
    Held jobs = new_vector(VECSXP, jobs_count);
    for (std::size_t j = 0; j < jobs_count; ++j) {
        const std::size_t first = logged + j * size;
        set_list_element(jobs.get(), j,
                         encode_points_job(points, first, std::min(points.size(), first + size))
                             .get());
    }
    if (!started(jobs.get())) return StopRequest{};
    std::vector<double> raw;
    std::vector<int> warned;
    for (std::size_t j = 0; j < jobs_count; ++j) {
        std::optional<Held> answer = answered(j);
        if (!answer) return StopRequest{};
        SEXP condition = R_NilValue;
        SEXP unusable = R_NilValue;
        if (!decode_points_answer(answer->get(), raw, condition, unusable) ||
            !decode_warned_evaluations(answer->get(), warned))
            malformed();
        const std::size_t first = logged + j * size;
        const std::size_t expected = std::min(points.size(), first + size) - first;
        if (raw.size() > expected) malformed();
        for (std::size_t i = 0; i < raw.size(); ++i) {
            const std::vector<double>& x = points[first + i];
            if (!relayed(warned, i + 1)) {
                values.push_back(stack_.accept(x.data(), x.size(), failed_here));
                return values;
            }
            values.push_back(stack_.accept(x.data(), x.size(), raw[i]));
            if (!std::isfinite(values.back())) {
                keep_failure(raw[i], condition, unusable);
                return values;
            }
        }
        // A worker ends a job early only at a value the search cannot use.
        if (raw.size() < expected) malformed();
    }
    return values;
}

TaskResults ClusterWork::run_tasks(const std::vector<ComplexTask>& tasks, const Config& config,
                                   const std::vector<double>& lower,
                                   const std::vector<double>& upper) {
    const std::size_t n = lower.size();
    std::vector<ComplexTaskResult> results;
    results.reserve(tasks.size());
    std::vector<int> warned;
    // The tasks whose evaluations the log holds are replayed here; the rest,
    // from a task that the log holds only in part, run on the cluster.
    const std::size_t first = stack_.replay_tasks(tasks, config, lower, upper, results);
    if (first == tasks.size() || (!results.empty() && results.back().failed())) return results;
    // One task a job; with a batch fn, the tasks shared out evenly, so that
    // each call of fn takes one point of as many complexes as it can.
    const std::size_t left = tasks.size() - first;
    const std::size_t per_job =
        side_by_side_ ? (left + std::max<std::size_t>(1, workers_) - 1) / std::max<std::size_t>(1, workers_)
                      : 1;
    const std::size_t jobs_count = (left + per_job - 1) / per_job;
    const auto job_end = [&](std::size_t j) { return std::min(tasks.size(), first + (j + 1) * per_job); };
    Held jobs = new_vector(VECSXP, jobs_count);
    for (std::size_t j = 0; j < jobs_count; ++j) {
        const std::size_t begin = first + j * per_job;
        set_list_element(jobs.get(), j,
                         (per_job == 1 ? encode_task_job(tasks[begin])
                                       : encode_tasks_job(tasks, begin, job_end(j)))
                             .get());
    }
    if (!started(jobs.get())) return StopRequest{};
    std::vector<TaskAnswer> answers;
    for (std::size_t j = 0; j < jobs_count; ++j) {
        const std::size_t begin = first + j * per_job;
        std::optional<Held> wire = answered(j);
        if (!wire) return StopRequest{};
        SEXP condition = R_NilValue;
        SEXP unusable = R_NilValue;
        answers.assign(per_job == 1 ? 1 : 0, TaskAnswer{});
        const bool read = per_job == 1
                              ? decode_task_answer(wire->get(), n, config.points_per_complex, answers[0])
                              : decode_tasks_answer(wire->get(), n, config.points_per_complex, answers,
                                                    condition, unusable);
        if (!read || answers.size() > job_end(j) - begin ||
            !decode_warned_evaluations(wire->get(), warned))
            malformed();
        // The job's evaluations are numbered from 1 across its tasks, in
        // the search's order, as its warnings are.
        std::size_t numbered = 0;
        for (std::size_t t = 0; t < answers.size(); ++t) {
            const ComplexTask& task = tasks[begin + t];
            TaskAnswer& answer = answers[t];
            if (answer.values.size() > task.budget) malformed();
            ComplexTaskResult& result = answer.result;
            result.complex = task.complex;
            const std::size_t count = answer.values.size();
            result.evaluated_values.reserve(count);
            for (std::size_t i = 0; i < count; ++i) {
                const bool warned_well = relayed(warned, numbered + i + 1);
                const double f = stack_.accept(result.evaluated_points.data() + i * n, n,
                                               warned_well ? answer.values[i] : failed_here);
                result.evaluated_values.push_back(f);
                if (std::isfinite(f)) continue;
                if (warned_well) keep_failure(answer.values[i], answer.condition, answer.unusable);
                if (i + 1 < count) {
                    // This process ended the task (a warning became an error
                    // here, the log could not be written or did not match): its
                    // later evaluations are not the search's.
                    result.evaluated_points.resize((i + 1) * n);
                    result.points = task.points;
                }
                break;
            }
            numbered += count;
            const bool failed = result.failed();
            results.push_back(std::move(result));
            if (failed) return results;
        }
        if (answers.size() < job_end(j) - begin || condition != R_NilValue) {
            // Only fn's failure on the worker ends a job before its tasks do
            // (a failed task returned above); the job's last task may then
            // hold only the evaluations before the failing call.
            if (condition == R_NilValue) malformed();
            keep_failure(std::numeric_limits<double>::quiet_NaN(), condition, unusable);
            SEXP failed_at = Rf_getAttrib(wire->get(), Rf_install("failed_at"));
            if (TYPEOF(failed_at) == REALSXP)
                failure_.failed_x.assign(REAL(failed_at), REAL(failed_at) + Rf_xlength(failed_at));
            return StopRequest{};
        }
    }
    return results;
}

// The dispatcher is called with the list of a batch's or loop's jobs to start
// them, then with each job's number in turn for its answer, so that a job's
// evaluations pass through the stack (and into the log) as soon as it and
// every earlier job are in. A jump out of the dispatcher (an interrupt, a
// dead worker) stops the search.
bool ClusterWork::started(SEXP jobs) {
    if (dispatch_(jobs)) return true;
    failure_.dispatcher_stopped = true;
    return false;
}

std::optional<Held> ClusterWork::answered(std::size_t job) {
    Held number = new_integer(static_cast<int>(job + 1));
    std::optional<Held> answer = dispatch_(number.get());
    if (!answer) {
        failure_.dispatcher_stopped = true;
        return answer;
    }
    // What happened to the workers since the last answer (a worker lost),
    // as notes in the log before this job's rows: a resumed search reads
    // past them.
    SEXP notes = Rf_getAttrib(answer->get(), Rf_install("notes"));
    if (TYPEOF(notes) == STRSXP) {
        for (R_xlen_t i = 0; i < XLENGTH(notes); ++i) {
            if (STRING_ELT(notes, i) != NA_STRING) stack_.note(CHAR(STRING_ELT(notes, i)));
        }
    }
    return answer;
}

// Raises here the warnings that fn gave at this evaluation of the job read
// last; false when one of them left the relay (a handler or warn = 2 made it
// an error), whose jump is then held and ends the search at this evaluation.
bool ClusterWork::relayed(const std::vector<int>& warned, std::size_t evaluation) {
    if (!relay_ || !std::binary_search(warned.begin(), warned.end(), static_cast<int>(evaluation)))
        return true;
    Held number = new_integer(static_cast<int>(evaluation));
    return (*relay_)(number.get()).has_value();
}

// The failing evaluation came from a worker when fn's own value there was not
// usable; otherwise this process's layers refused it.
void ClusterWork::keep_failure(double raw, SEXP condition, SEXP unusable) {
    if (std::isfinite(raw) && condition == R_NilValue) return;
    failure_.from_worker = true;
    failure_.condition = Held(condition);
    failure_.unusable = Held(unusable);
}

}  // namespace plexor
