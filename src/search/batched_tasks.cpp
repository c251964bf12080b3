/*
 * Replays what the log holds, then evaluates the remaining tasks a round of points at a time,
 * handing the values singly to the stack. `run` gives the driver two callbacks: `fetch` gets a
 * round's values, and `in_search_order` passes one evaluation on. They share `fn_values_`, indexed
 * by complex and by place in the task, so an evaluation must be fetched before it is accepted.
 */
#include "search/batched_tasks.h"

#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace plexor {

TaskResults BatchedTasks::run(const std::vector<ComplexTask>& tasks, const Config& config,
                              const std::vector<double>& lower, const std::vector<double>& upper) {
    n_ = lower.size();
    std::vector<ComplexTaskResult> replayed;
    const std::size_t first = stack_.replay_tasks(tasks, config, lower, upper, replayed);
    // A replayed task that failed ends the run here, so fn is not called for the tasks after it.
    if (first == tasks.size() || (!replayed.empty() && replayed.back().failed())) return replayed;
    const std::vector<ComplexTask> left(tasks.begin() + static_cast<std::ptrdiff_t>(first),
                                        tasks.end());
    // The driver's own value is ignored in the second callback: it is already scaled and may be
    // the worst-value substitute, while the stack is given what fn returned.
    TaskResults ran = run_tasks_side_by_side(
        first == 0 ? tasks : left, config, lower, upper,
        [this](const std::vector<TaskEvaluation>& round, std::size_t n,
               std::vector<double>& values) { return fetch(round, n, values); },
        [this](const TaskEvaluation& evaluation, double) { return in_search_order(evaluation); },
        workspaces_, &taken_before_stop_);
    if (!ran) {
        // What the stack took before the stop begins with the replayed tasks.
        if (first > 0) {
            for (ComplexTaskResult& result : taken_before_stop_) replayed.push_back(std::move(result));
            taken_before_stop_ = std::move(replayed);
        }
        return ran;
    }
    if (first == 0) return ran;
    for (ComplexTaskResult& result : ran.value()) replayed.push_back(std::move(result));
    return replayed;
}

bool BatchedTasks::fetch(const std::vector<TaskEvaluation>& round, std::size_t n,
                         std::vector<double>& values) {
    if (stop_.requested) return false;
    const ParameterSpace* space = settings_.space;
    const std::size_t size = space ? space->model_size() : n;
    const std::size_t count = round.size();
    // Sized in full before the loop, since `points_` keeps addresses into it that a later resize
    // would leave dangling. With a model size of 4, the third point starts at cell 8.
    model_.resize(space ? count * size : 0);
    points_.resize(count);
    for (std::size_t i = 0; i < count; ++i) {
        if (space) {
            space->to_model(round[i].x, model_.data() + i * size);
            points_[i] = model_.data() + i * size;
        } else {
            points_[i] = round[i].x;
        }
    }
    raw_.resize(count);
    if (on_round_) on_round_(round);
    fetcher_.fetch(points_.data(), count, size, raw_.data());
    // The fetcher returns nothing, so a failure shows only in this flag, and `raw_` must not be
    // read once it is set.
    if (stop_.requested) {
        // fn failed: the failure is the call's first point in the search's
        // order, as the one-point search would report it. (A worker's stack
        // keeps fn's own values for its answer, so it is not told this one:
        // the point goes back with fn's condition.)
        if (count > 0) {
            failed_point_.assign(points_[0], points_[0] + size);
            if (!settings_.collect_raw)
                stack_.accept(round[0].x, n, std::numeric_limits<double>::quiet_NaN());
        }
        return false;
    }
    for (std::size_t i = 0; i < count; ++i) {
        const TaskEvaluation& at = round[i];
        // The table grows on demand and is not cleared between runs; a later evaluation with the
        // same complex and index overwrites its slot.
        if (fn_values_.size() <= at.complex) fn_values_.resize(at.complex + 1);
        std::vector<double>& own = fn_values_[at.complex];
        if (own.size() <= at.index) own.resize(at.index + 1);
        own[at.index] = raw_[i];
        double f = raw_[i] / settings_.fnscale;
        // Tested after the division, so a finite value that overflows there counts too: 1e308 with
        // an fnscale of 0.01 becomes infinite, then the worst.
        if (settings_.nonfinite_worst && !std::isfinite(f)) f = NonFiniteAsWorst::worst;
        values[i] = f;
    }
    return true;
}

double BatchedTasks::in_search_order(const TaskEvaluation& evaluation) {
    const double raw = fn_values_[evaluation.complex][evaluation.index];
    return stack_.accept(evaluation.x, n_, raw);
}

}  // namespace plexor
