/*
 * Builds the objective from the bottom up: each layer wraps the callable made so far and then
 * takes its place, so the order of the blocks is the order of the layers. Optional layers that are
 * not asked for are skipped and cost a call nothing.
 */
#include "objective_stack.h"

#include <algorithm>

#include "core/options.h"
#include "core/population.h"

namespace plexor {

std::size_t initial_population_size(const DecodedArguments& minimize) {
    auto config = resolve_config(minimize.options, minimize.lower, minimize.upper);
    if (!config) return 0;
    // A population of 50 with a budget of 30 gives 30.
    return std::min(population_size(config.value()), config.value().max_evaluations);
}

ObjectiveStack::ObjectiveStack(ObjectiveFn bottom, const StackSettings& settings,
                               const RecordSettings& record,
                               std::optional<EvaluationLogWriter>& log, HeldJump& jump)
    : top_(bottom) {
    StopFlag& stop = jump.stop();
    const bool worst = settings.nonfinite_worst;
    ObjectiveFn raw = bottom;
    if (log) {
        logged_.emplace(raw, *log, stop, worst);
        raw = ObjectiveFn(*logged_);
    }
    // Each logged evaluation takes n + 1 numbers, so with n = 2 a replay of 12 numbers holds 4
    // evaluations.
    replay_count_ = record.replay.size() / (settings.n + 1);
    if (replay_count_ > 0) {
        replayed_.emplace(raw, record.replay.data(), replay_count_, stop);
        raw = ObjectiveFn(*replayed_);
    }
    // Above the replay but below the scaling, so replayed evaluations pass through here too, with
    // values not yet divided by fnscale.
    if (record.keep_evaluations) {
        kept_.emplace(raw, stop, worst);
        raw = ObjectiveFn(*kept_);
    }
    scaled_.emplace(raw, settings.fnscale);
    ObjectiveFn minimised(*scaled_);
    // Above the scaling, so that the worst value is the worst of the
    // minimisation whatever the sign of fnscale.
    if (worst) {
        as_worst_.emplace(minimised, stop, settings.initial_population);
        minimised = ObjectiveFn(*as_worst_);
    }
    // Made before the reporters, which read it.
    watch_.emplace(minimised);
    top_ = ObjectiveFn(*watch_);
    if (settings.reporter == R_NilValue) return;
    reporter_call_.emplace(settings.reporter, jump);
    if (settings.report_every > 0) {
        report_.emplace(top_, *watch_, *reporter_call_, settings.report_every);
        top_ = ObjectiveFn(*report_);
    } else {
        // The progress bar's feed, at most every report_seconds.
        ticker_.emplace(top_, *watch_, *reporter_call_, settings.report_seconds);
        top_ = ObjectiveFn(*ticker_);
    }
}

}  // namespace plexor
