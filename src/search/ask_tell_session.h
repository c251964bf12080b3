// An ask-and-tell session: plexor()'s search (the same driver, restarts,
// stagnation and polish, through the same value transforms) run on a thread
// of its own, whose every evaluation is asked of the caller instead of fn
// (ask_tell_channel.h). Wherever the search knows several points at once they
// are asked together: the initial population, and in the independent-complex
// search one point of every complex, its tasks run side by side. The session
// keeps the order in which the search takes the points asked, which is the
// order in which a search that called fn would have made them. With a
// parameter space (fixed, transformed or integer parameters) the points are
// asked on the model's scale, as fn would get them.
#pragma once

#include <atomic>
#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

#include "core/algorithm/options.h"
#include "core/drivers/search_strategy.h"
#include "core/drivers/side_by_side_tasks.h"
#include "core/objective/batched_source.h"
#include "core/objective/nonfinite_as_worst.h"
#include "core/objective/objective.h"
#include "search/ask_tell_channel.h"
#include "search/search_arguments.h"

namespace plexor {

class AskTellSession final : public BatchFetcher {
public:
    // Starts the search; it asks for its first points at once.
    explicit AskTellSession(const SearchArguments& arguments);
    ~AskTellSession();
    AskTellSession(const AskTellSession&) = delete;
    AskTellSession& operator=(const AskTellSession&) = delete;

    AskTellChannel& channel() noexcept { return channel_; }
    // The coordinates of a point asked: the model's parameters.
    std::size_t n() const noexcept { return space_ ? space_->model_size() : lower_.size(); }
    // False in a process forked from the one that opened the session: its
    // search thread is not there, so nothing may wait on it or end it.
    bool owned_here() const noexcept;
    // The points asked (numbered from 0 in the order asked) in the order the
    // search took them: all of them once the search has ended; while it
    // waits for values, those it has taken so far (and, in one search, the
    // ones it waits for).
    const std::vector<std::size_t>& search_order() const noexcept { return order_; }

    // From now on the independent-complex search evolves its loops' tasks
    // one after another, in task order, asking for each point alone, so
    // that the points are asked in the order the search takes them; with
    // `whole`, it asks for the tasks themselves instead (the channel's task
    // asks), for a caller that runs them on workers. A replayed log is
    // read in that order too. Set before the first tell.
    void ask_in_task_order(bool whole) noexcept {
        whole_tasks_ = whole;
        task_order_ = true;
    }
    // Of the last task ask answered: how many of its tasks the search took
    // (it stops after a task that failed).
    std::size_t tasks_taken() const noexcept { return tasks_taken_; }
    // Points of the search (lower_.size() values each, one after another) on
    // the model's scale (n() values each): a task's evaluations as the log
    // and fn see them.
    std::vector<double> points_on_model_scale(const std::vector<double>& y) const;

    // Asks for the points' values through the channel, noting their order.
    void fetch(const double* const* points, std::size_t count, std::size_t n,
               double* values) override;

private:
    // fn's value as the search sees it: divided by fnscale, and a non-finite
    // one as the worst when asked to, as plexor()'s objective stack does.
    double value(const double* x, std::size_t n);
    // One point of each complex evolving side by side, as the tasks take them.
    bool fetch_round(const std::vector<TaskEvaluation>& round, std::size_t n,
                     std::vector<double>& values);
    double as_seen(double raw);
    // A search point on the model's scale, in `out` (n() values).
    const double* on_model_scale(const double* y, double* out) const;
    // A loop's tasks in task order: evolved here, point by point, or, asked
    // whole, those that a replayed log holds evolved here from it, the rest
    // asked for and evolved here again from their workers' values.
    TaskResults run_tasks_in_order(const std::vector<ComplexTask>& tasks, const Config& config,
                                const std::vector<double>& lower,
                                const std::vector<double>& upper);
    void run() noexcept;

    std::vector<double> lower_;
    std::vector<double> upper_;
    SearchOptions options_;
    SearchStrategy strategy_;
    SearchDriverKind driver_;
    double fnscale_;
    AskTellChannel channel_;
    std::optional<ParameterSpace> space_;
    std::vector<double> model_point_;    // a single point asked, on the model's scale
    std::vector<double> model_round_;    // a round's points, on the model's scale
    BatchedSource source_;
    StopFlag stop_;
    std::optional<NonFiniteAsWorst> as_worst_;
    std::size_t asked_ = 0;              // points asked so far
    std::vector<std::size_t> order_;     // of the points asked, as taken
    std::vector<std::vector<std::size_t>> by_task_;  // a loop's points asked, by complex
    std::vector<const double*> round_points_;
    TaskWorkspaces workspaces_;
    std::atomic<bool> task_order_{false};
    std::atomic<bool> whole_tasks_{false};
    std::size_t tasks_taken_ = 0;
    long owner_;  // the process that opened the session
    std::thread search_;
};

}  // namespace plexor
