// What stands between the core and the user's `fn`, one stack for every
// search of plexor(), in this process, on the master of a cluster and on a
// worker. A search point is first put on the model's scale by the parameter
// space (every parameter, fixed ones included), so that every layer below
// and `fn` itself see the model's point. Each evaluation's value comes from a source (the logged values
// while a resumed search replays them, then `fn`; or a value that a worker
// computed, handed in with accept()), then:
//   1. observers of fn's own value: the evaluation log, the kept evaluations,
//      fn's values on a worker;
//   2. transforms of the value: division by fnscale, then non-finite values
//      as the worst;
//   3. observers of the value the search sees: the watch (counts, best point,
//      first failure), then the progress reports.
// A layer that must end the search raises the stop flag of the run's
// HeldJump and gives NaN; nothing after a stop is observed.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include <Rinternals.h>

#include "core/drivers/complex_task.h"
#include "core/record/evaluation_log.h"
#include "core/objective/evaluation_watch.h"
#include "core/record/kept_evaluations.h"
#include "core/record/log_replay.h"
#include "core/record/logged_evaluations.h"
#include "core/objective/nonfinite_as_worst.h"
#include "core/objective/objective.h"
#include "core/objective/parameter_space.h"
#include "plumbing/held_jump.h"
#include "search/progress_callback.h"
#include "search/progress_report.h"
#include "search/progress_ticker.h"
#include "search/record_settings.h"
#include "search/search_end.h"

namespace plexor {

struct StackSettings {
    std::size_t n = 0;  // the model's parameters
    // The mapping of a search point to the model's; none for the identity.
    const ParameterSpace* space = nullptr;
    double fnscale = 1.0;
    bool nonfinite_worst = false;
    // Evaluations of the initial population, after which a wholly non-finite
    // one ends the search; SIZE_MAX on a worker, where the master judges it.
    std::size_t initial_population = 0;
    // Progress: `reporter` called every `report_every` evaluations, or, with
    // `report_every` 0, at most every `report_seconds`; none without a reporter.
    SEXP reporter = R_NilValue;
    std::size_t report_every = 0;
    double report_seconds = 0.5;
    bool collect_raw = false;  // keep fn's own values, in order (a worker's answer)
};

class ObjectiveStack {
public:
    // Every argument must outlive the stack; `record` and `log` may be
    // absent (a worker's stack).
    ObjectiveStack(ObjectiveFn source, const StackSettings& settings, const RecordSettings* record,
                   EvaluationLogWriter* log, HeldJump& jump, SearchEndRecord& end);
    ObjectiveStack(const ObjectiveStack&) = delete;
    ObjectiveStack& operator=(const ObjectiveStack&) = delete;

    // The core's call: the value of the evaluation at x.
    double operator()(const double* x, std::size_t n);
    // A value that `fn` gave at x elsewhere (a worker), as if called here;
    // while the log has values left, the logged one, as replayed.
    double accept(const double* x, std::size_t n, double raw);

    ObjectiveFn top() noexcept { return ObjectiveFn(*this); }

    // A note between the log's rows, one line of text, where there is a
    // log. A note that cannot be written fails the log's next row.
    void note(const std::string& text) {
        if (log_) log_->append_note(text);
    }

    // True while logged values remain to be replayed.
    bool replaying() const noexcept { return replay_ && replay_->pending(); }
    // The number of logged values left to replay.
    std::size_t replay_left() const noexcept { return replay_ ? replay_->remaining() : 0; }
    // Whether the logged values left hold every evaluation of a loop's task,
    // so that replaying it here calls fn nowhere. Observes nothing.
    bool replay_covers(const ComplexTask& task, const Config& config,
                       const std::vector<double>& lower, const std::vector<double>& upper) const;
    // Replays here, with no call of fn, the loop's first tasks whose every
    // evaluation the log holds, appending their results; stops after a
    // failed one. The number of tasks replayed.
    std::size_t replay_tasks(const std::vector<ComplexTask>& tasks, const Config& config,
                             const std::vector<double>& lower, const std::vector<double>& upper,
                             std::vector<ComplexTaskResult>& results);
    const EvaluationWatch& watch() const noexcept { return watch_; }
    // The replayed evaluation whose point differed from the log's, or 0.
    std::size_t mismatch() const noexcept { return replay_ ? replay_->mismatch() : 0; }
    std::size_t nonfinite() const noexcept { return as_worst_ ? as_worst_->nonfinite() : 0; }
    std::vector<double> kept_rows() const { return kept_ ? kept_->rows() : std::vector<double>(); }
    // fn's own values, with collect_raw.
    const std::vector<double>& raw_values() const noexcept { return raw_values_; }

private:
    double replayed(const double* x, std::size_t n);
    double observe(const double* x, std::size_t n, double raw);
    double evaluate(const double* x, std::size_t n);
    double accept_here(const double* x, std::size_t n, double raw);
    double accept_model(const double* x, std::size_t n, double raw);

    const ParameterSpace* space_;
    std::vector<double> model_;  // the model's point of the evaluation at hand

    ObjectiveFn source_;
    EvaluationLogWriter* log_;
    StopFlag& stop_;
    SearchEndRecord& end_;
    double fnscale_;
    bool collect_raw_;
    std::optional<LogReplay> replay_;
    std::optional<LoggedEvaluations> logged_;
    std::optional<KeptEvaluations> kept_;
    std::vector<double> raw_values_;
    std::optional<NonFiniteAsWorst> as_worst_;
    EvaluationWatch watch_;
    std::optional<ProgressCallback> reporter_call_;
    std::optional<ProgressReport> report_;
    std::optional<ProgressTicker> ticker_;
};

}  // namespace plexor
