// The layers between the core and the user's `fn`, as both searches of
// plexor() stack them; as the core calls them (in brackets: only when asked
// for):
//   [ProgressReport or ProgressTicker] -> EvaluationWatch -> [NonFiniteAsWorst]
//   -> ScaledObjective -> [KeptEvaluations] -> [ReplayedObjective]
//   -> [LoggedObjective] -> the bottom (the call of fn, or the values that
//   workers supply)
// A layer that must end the search raises the stop flag of the run's
// HeldJump and returns NaN; the layers above pass it on untouched.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <Rinternals.h>

#include "core/evaluation_log.h"
#include "core/evaluation_watch.h"
#include "core/kept_evaluations.h"
#include "core/logged_objective.h"
#include "core/nonfinite_as_worst.h"
#include "core/objective.h"
#include "core/replayed_objective.h"
#include "core/scaled_objective.h"
#include "decode_arguments.h"
#include "held_jump.h"
#include "progress_callback.h"
#include "progress_report.h"
#include "progress_ticker.h"
#include "record_settings.h"

namespace plexor {

struct StackSettings {
    std::size_t n = 0;  // parameters
    double fnscale = 1.0;
    bool nonfinite_worst = false;
    std::size_t initial_population = 0;  // evaluations of the initial population
    // Progress: `reporter` called every `report_every` evaluations, or, with
    // `report_every` 0, at most every `report_seconds`; none without a reporter.
    SEXP reporter = R_NilValue;
    std::size_t report_every = 0;
    double report_seconds = 0.5;
};

// The evaluations of the initial population: the whole population, or the
// budget when it is smaller; 0 for options that do not resolve, which the
// search then refuses before any evaluation.
std::size_t initial_population_size(const DecodedArguments& minimize);

class ObjectiveStack {
public:
    // Every argument must outlive the stack.
    ObjectiveStack(ObjectiveFn bottom, const StackSettings& settings, const RecordSettings& record,
                   std::optional<EvaluationLogWriter>& log, HeldJump& jump);
    ObjectiveStack(const ObjectiveStack&) = delete;
    ObjectiveStack& operator=(const ObjectiveStack&) = delete;

    // What the core calls.
    ObjectiveFn top() const noexcept { return top_; }

    const EvaluationWatch& watch() const noexcept { return *watch_; }
    // The replayed evaluation whose point differed from the log's, or 0.
    std::size_t mismatch() const noexcept { return replayed_ ? replayed_->mismatch() : 0; }
    // True while logged values remain to be replayed.
    bool replaying() const noexcept { return replayed_ && replayed_->replayed() < replay_count_; }
    std::size_t nonfinite() const noexcept { return as_worst_ ? as_worst_->nonfinite() : 0; }
    bool all_initial_nonfinite() const noexcept {
        return as_worst_ && as_worst_->all_initial_nonfinite();
    }
    std::vector<double> kept_rows() const { return kept_ ? kept_->rows() : std::vector<double>(); }

private:
    std::optional<LoggedObjective> logged_;
    std::size_t replay_count_ = 0;
    std::optional<ReplayedObjective> replayed_;
    std::optional<KeptEvaluations> kept_;
    std::optional<ScaledObjective> scaled_;
    std::optional<NonFiniteAsWorst> as_worst_;
    std::optional<EvaluationWatch> watch_;
    std::optional<ProgressCallback> reporter_call_;
    std::optional<ProgressReport> report_;
    std::optional<ProgressTicker> ticker_;
    ObjectiveFn top_;
};

}  // namespace plexor
