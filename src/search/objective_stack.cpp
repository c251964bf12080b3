#include "search/objective_stack.h"

#include <limits>

namespace plexor {

ObjectiveStack::ObjectiveStack(ObjectiveFn source, const StackSettings& settings,
                               const RecordSettings* record, EvaluationLogWriter* log,
                               HeldJump& jump, SearchEndRecord& end)
    : space_(settings.space),
      model_(settings.space ? settings.space->model_size() : 0),
      source_(source),
      stop_(jump.stop()),
      end_(end),
      fnscale_(settings.fnscale),
      collect_raw_(settings.collect_raw) {
    const bool worst = settings.nonfinite_worst;
    if (log) logged_.emplace(*log, worst);
    if (record) {
        if (!record->replay.empty())
            replay_.emplace(record->replay.data(), record->replay.size() / (settings.n + 1));
        if (record->keep_evaluations) kept_.emplace(worst);
    }
    if (worst) as_worst_.emplace(stop_, settings.initial_population);
    if (settings.reporter == R_NilValue) return;
    reporter_call_.emplace(settings.reporter, jump);
    if (settings.report_every > 0)
        report_.emplace(watch_, *reporter_call_, settings.report_every);
    else
        ticker_.emplace(watch_, *reporter_call_, settings.report_seconds);
}

double ObjectiveStack::operator()(const double* x, std::size_t n) {
    if (!space_) return evaluate(x, n);
    space_->to_model(x, model_.data());
    return evaluate(model_.data(), model_.size());
}

double ObjectiveStack::accept(const double* x, std::size_t n, double raw) {
    if (!space_) return accept_model(x, n, raw);
    space_->to_model(x, model_.data());
    return accept_model(model_.data(), model_.size(), raw);
}

double ObjectiveStack::evaluate(const double* x, std::size_t n) {
    if (replaying()) {
        const double logged = replay_->next(x, n, stop_);
        if (stop_.requested) end_.set(SearchEnd::mismatch);
        // A replayed value is in the log already.
        if (!stop_.requested && kept_) kept_->observe(x, n, logged);
        return observe(x, n, logged);
    }
    return accept_model(x, n, source_(x, n));
}

double ObjectiveStack::accept_model(const double* x, std::size_t n, double raw) {
    // Even the value of a call that ended the search: the master reports it.
    if (collect_raw_) raw_values_.push_back(raw);
    if (!stop_.requested) {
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

}  // namespace plexor
