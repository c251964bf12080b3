/*
 * Gives the search one callable that turns a search point into the value the search sees. A point
 * is mapped to the model's scale when there is a space, then its value comes from the replayed log
 * while rows remain, from the source, or from a caller that computed it elsewhere. Fresh values
 * pass through accept_model(), which logs and keeps them, and replayed ones skip the log; both
 * paths meet in observe(). The stop flag and the end record are shared with the run, so a layer
 * that ends the search sets them here.
 */
#include "search/objective_stack.h"

#include <cmath>
#include <limits>

namespace plexor {

ObjectiveStack::ObjectiveStack(ObjectiveFn source, const StackSettings& settings,
                               const RecordSettings* record, EvaluationLogWriter* log,
                               HeldJump& jump, SearchEndRecord& end)
    : space_(settings.space),
      model_(settings.space ? settings.space->model_size() : 0),
      source_(source),
      log_(log),
      stop_(jump.stop()),
      end_(end),
      fnscale_(settings.fnscale),
      collect_raw_(settings.collect_raw) {
    const bool worst = settings.nonfinite_worst;
    if (log) logged_.emplace(*log, worst);
    if (record) {
        // The replay is flat, with n + 1 numbers to an evaluation: for n = 2, 12 numbers are 4
        // evaluations.
        if (!record->replay.empty())
            replay_.emplace(record->replay.data(), record->replay.size() / (settings.n + 1));
        if (record->keep_evaluations) kept_.emplace(worst);
    }
    if (worst) as_worst_.emplace(stop_, settings.initial_population);
    if (settings.reporter == R_NilValue) return;
    // This has to be filled before the two below, which dereference it; just one of them is built,
    // the ticker when report_every is 0.
    reporter_call_.emplace(settings.reporter, jump);
    if (settings.report_every > 0)
        report_.emplace(watch_, *reporter_call_, settings.report_every);
    else
        ticker_.emplace(watch_, *reporter_call_, settings.report_seconds);
}

double ObjectiveStack::operator()(const double* x, std::size_t n) {
    if (!space_) return evaluate(x, n);
    // The buffer is sized once in the constructor and overwritten by the next evaluation, so the
    // layers below get a pointer that is good for this evaluation only.
    space_->to_model(x, model_.data());
    return evaluate(model_.data(), model_.size());
}

double ObjectiveStack::accept(const double* x, std::size_t n, double raw) {
    if (!space_) return accept_here(x, n, raw);
    space_->to_model(x, model_.data());
    return accept_here(model_.data(), model_.size(), raw);
}

double ObjectiveStack::evaluate(const double* x, std::size_t n) {
    if (replaying()) return replayed(x, n);
    return accept_model(x, n, source_(x, n));
}

double ObjectiveStack::replayed(const double* x, std::size_t n) {
    // The replay raises the run's own stop flag when x differs from the logged point, so the flag
    // is what tells a mismatch here.
    const double logged = replay_->next(x, n, stop_);
    if (stop_.requested) end_.set(SearchEnd::mismatch);
    // A replayed value is in the log already.
    if (!stop_.requested && kept_) kept_->observe(x, n, logged);
    return observe(x, n, logged);
}

double ObjectiveStack::accept_here(const double* x, std::size_t n, double raw) {
    // A job that the log holds in part: its logged evaluations are replayed.
    if (replaying()) return replayed(x, n);
    // Reached once the log is used up; until then the raw value handed in is dropped in favour of
    // the logged one.
    return accept_model(x, n, raw);
}

double ObjectiveStack::accept_model(const double* x, std::size_t n, double raw) {
    // Even the value of a call that ended the search: the master reports it.
    if (collect_raw_) raw_values_.push_back(raw);
    if (!stop_.requested) {
        // The row is written before the value is kept or seen by the search. If the log refuses
        // it, the search gets NaN and stops, so it does not go on with a value that the log lacks.
        if (logged_ && !logged_->observe(x, n, raw)) {
            end_.set(SearchEnd::log_refused);
            stop_.requested = true;
            raw = std::numeric_limits<double>::quiet_NaN();
        } else {
            if (kept_) kept_->observe(x, n, raw);
        }
    }
    return observe(x, n, raw);
}

// The transforms, then the observers of the value the search sees.
double ObjectiveStack::observe(const double* x, std::size_t n, double raw) {
    // With fnscale -2 a raw 6 becomes -3 for the search, while the log and the kept rows hold 6.
    double f = raw / fnscale_;
    if (as_worst_) {
        f = (*as_worst_)(f);
        if (as_worst_->all_initial_nonfinite()) end_.set(SearchEnd::all_nonfinite);
    }
    watch_.observe(x, n, f);
    if (report_) report_->observe(f);
    if (ticker_) ticker_->observe();
    return f;
}

std::size_t ObjectiveStack::replay_tasks(const std::vector<ComplexTask>& tasks,
                                         const Config& config, const std::vector<double>& lower,
                                         const std::vector<double>& upper,
                                         std::vector<ComplexTaskResult>& results) {
    std::size_t replayed = 0;
    // Coverage is tested again before each task, because running one through top() uses up logged
    // rows. If the log holds tasks 0 and 1 but only part of task 2, the answer is 2 and tasks[2]
    // is the first one not run. A failed task is counted and its result appended.
    while (replayed < tasks.size() && replaying() &&
           replay_covers(tasks[replayed], config, lower, upper)) {
        results.push_back(evolve_complex(tasks[replayed], top(), config, lower, upper));
        ++replayed;
        if (results.back().failed()) break;
    }
    return replayed;
}

// The task is followed on a copy of the replay, with the transforms of the
// value: once the initial population is past, they keep no state.
bool ObjectiveStack::replay_covers(const ComplexTask& task, const Config& config,
                                   const std::vector<double>& lower,
                                   const std::vector<double>& upper) const {
    if (!replay_) return false;
    // Working on a copy leaves the real replay at its place, ready for the task to be run in
    // earnest.
    LogReplay replay = *replay_;
    const double fnscale = fnscale_;
    const bool worst = as_worst_.has_value();
    bool ran_out = false;
    auto probe = [&](const double* x, std::size_t n) {
        constexpr double stop = std::numeric_limits<double>::quiet_NaN();
        if (!replay.pending()) {
            ran_out = true;
            return stop;
        }
        StopFlag mismatch;
        double f = replay.next(x, n, mismatch) / fnscale;
        // A point that differs ends the search there, with no call of fn.
        if (mismatch.requested) return stop;
        if (worst && !std::isfinite(f)) f = NonFiniteAsWorst::worst;
        return f;
    };
    evolve_complex(task, ObjectiveFn(probe), config, lower, upper);
    // A mismatch still counts as covered: the real replay then meets the same point and records
    // the mismatch as the end of the search.
    return !ran_out;
}

}  // namespace plexor
