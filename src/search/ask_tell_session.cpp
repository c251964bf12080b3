/*
 * Runs the search on a second thread and turns its evaluations into requests on the channel, where
 * that thread sleeps until the caller's thread answers. Single points, batches, side-by-side
 * rounds and whole tasks take different paths, but raw answers pass through the same scaling
 * before the search uses them. Along the way each point gets an id from a running counter, and the
 * ids are recorded in the order the search consumes them. That bookkeeping belongs to the search
 * thread, so the caller may read it only while the search waits or after it has ended.
 */
#include "core/algorithm/strict_fp.h"

#include "search/ask_tell_session.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <stdexcept>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "core/algorithm/population.h"
#include "core/drivers/batched_search.h"

namespace plexor {

namespace {

long this_process() noexcept {
#ifdef _WIN32
    return 0;  // no fork
#else
    return static_cast<long>(getpid());
#endif
}

// Gives the smaller of the population and the budget: a population of 50 with max_evaluations 30
// gives 30. Options that don't resolve give 0 here instead of an error.
std::size_t initial_evaluations(const DecodedArguments& minimize) {
    auto config = resolve_config(minimize.options, minimize.lower, minimize.upper);
    if (!config) return 0;
    return std::min(population_size(config.value()), config.value().max_evaluations);
}

}  // namespace

AskTellSession::AskTellSession(const SearchArguments& arguments)
    : lower_(arguments.search.minimize.lower),
      upper_(arguments.search.minimize.upper),
      options_(arguments.search.minimize.options),
      strategy_(arguments.strategy),
      driver_(arguments.driver),
      fnscale_(arguments.search.call.fnscale),
      space_(arguments.search.space),
      source_(*this, space_ ? &*space_ : nullptr),
      owner_(this_process()) {
    // on_model_scale writes through a bare pointer, so the buffer needs its full size before the
    // thread starts.
    model_point_.resize(n());
    if (arguments.search.call.nonfinite_worst)
        as_worst_.emplace(stop_, initial_evaluations(arguments.search.minimize));
    search_ = std::thread([this] { run(); });
    // Returns once the search has asked or ended, so the first ask finds the channel settled.
    channel_.wait_for_search();
}

// Where there is no fork both ids are 0, so this is always true there.
bool AskTellSession::owned_here() const noexcept { return owner_ == this_process(); }

AskTellSession::~AskTellSession() {
    // Closing comes first because the search may be asleep in the channel; joining before waking
    // it would never return.
    channel_.close();
    if (search_.joinable()) search_.join();
}

void AskTellSession::fetch(const double* const* points, std::size_t count, std::size_t n,
                           double* values) {
    // With asked_ at 10, a batch of 3 takes ids 10, 11 and 12. They are noted before the wait, so
    // the order already includes a batch still unanswered.
    for (std::size_t i = 0; i < count; ++i) order_.push_back(asked_ + i);
    asked_ += count;
    channel_.fetch(points, count, n, values);
}

double AskTellSession::value(const double* x, std::size_t n) {
    constexpr double stop = std::numeric_limits<double>::quiet_NaN();
    if (stop_.requested) return stop;
    // The source compares and fetches points on the model's scale.
    const double raw = space_ ? source_(on_model_scale(x, model_point_.data()), this->n())
                              : source_(x, n);
    // Checked before as_seen, which could turn the closed channel's NaN into an ordinary worst
    // value and let the search carry on.
    if (channel_.closing()) {
        stop_.requested = true;
        return stop;
    }
    return as_seen(raw);
}

const double* AskTellSession::on_model_scale(const double* y, double* out) const {
    space_->to_model(y, out);
    return out;
}

std::vector<double> AskTellSession::points_on_model_scale(const std::vector<double>& y) const {
    if (!space_) return y;
    const std::size_t searched = lower_.size();
    const std::size_t model = n();
    // Guards the division when nothing is searched. Otherwise 6 values with 2 searched parameters
    // make 3 points.
    const std::size_t count = searched == 0 ? 0 : y.size() / searched;
    std::vector<double> out(count * model);
    for (std::size_t i = 0; i < count; ++i) space_->to_model(y.data() + i * searched, out.data() + i * model);
    return out;
}

double AskTellSession::as_seen(double raw) {
    // The division comes first, so a value that it makes non-finite is also replaced. A raw 6 with
    // fnscale -2 is seen as -3.
    double f = raw / fnscale_;
    if (as_worst_) f = (*as_worst_)(f);
    return f;
}

// The round's points are taken in the search's order only once their tasks
// are handed back, complex after complex (in_search_order below).
bool AskTellSession::fetch_round(const std::vector<TaskEvaluation>& round, std::size_t n,
                                 std::vector<double>& values) {
    if (stop_.requested) return false;
    round_points_.resize(round.size());
    const std::size_t size = this->n();
    // Sized before the loop because round_points_ keeps pointers into it; growing it later would
    // leave them dangling.
    if (space_) model_round_.resize(round.size() * size);
    for (std::size_t i = 0; i < round.size(); ++i) {
        const TaskEvaluation& at = round[i];
        round_points_[i] = space_ ? on_model_scale(at.x, &model_round_[i * size]) : at.x;
        if (by_task_.size() <= at.complex) by_task_.resize(at.complex + 1);
        std::vector<std::size_t>& own = by_task_[at.complex];
        if (own.size() <= at.index) own.resize(at.index + 1);
        // Files the id under its complex and evaluation index for later: with asked_ at 20, the
        // round's second point gets id 21.
        own[at.index] = asked_ + i;
    }
    asked_ += round.size();
    channel_.fetch(round_points_.data(), round.size(), space_ ? size : n, values.data());
    if (channel_.closing()) {
        stop_.requested = true;
        return false;
    }
    for (double& f : values) f = as_seen(f);
    return true;
}

TaskResults AskTellSession::run_tasks_in_order(const std::vector<ComplexTask>& tasks,
                                            const Config& config,
                                            const std::vector<double>& lower,
                                            const std::vector<double>& upper) {
    const std::size_t n = lower.size();
    std::vector<CceWorkspace>& each = workspaces_.prepare(tasks.size(), n, config.points_per_complex);
    std::vector<ComplexTaskResult> results;
    results.reserve(tasks.size());
    std::size_t k = 0;
    // Point by point through the session's own objective: a task the log
    // holds (in part: its later points are then asked one at a time) is
    // evolved from the log's rows, as the search that wrote the log evolved it.
    auto own = [this](const double* x, std::size_t size) { return value(x, size); };
    // Without whole tasks this loop evolves them all. With them it stops when the log runs out: if
    // the log covers two of four tasks and part of a third, three are evolved here and the fourth
    // is asked for.
    for (; k < tasks.size() && (!whole_tasks_ || channel_.replaying()); ++k) {
        results.push_back(evolve_complex(tasks[k], ObjectiveFn(own), config, lower, upper, each[k]));
        if (stop_.requested) return StopRequest{};
        if (results.back().failed()) return results;
    }
    if (k == tasks.size()) return results;
    const std::size_t first = k;
    AskTellChannel::TaskAnswers answers;
    if (!channel_.fetch_tasks(tasks, first, answers)) {
        stop_.requested = true;
        return StopRequest{};
    }
    // Read by the caller once the search asks again.
    tasks_taken_ = 0;
    for (; k < tasks.size(); ++k) {
        const std::vector<double>& points = answers.points[k - first];
        const std::vector<double>& values = answers.values[k - first];
        std::size_t i = 0;
        bool parted = false;
        auto told = [&](const double* x, std::size_t size) {
            // The length checks come first, so memcmp stays inside `points`. The comparison is
            // bitwise: even 0.0 and -0.0 count as different points.
            if (i >= values.size() || points.size() != values.size() * size ||
                std::memcmp(points.data() + i * size, x, size * sizeof(double)) != 0) {
                parted = true;
                return std::numeric_limits<double>::quiet_NaN();
            }
            order_.push_back(asked_++);
            return as_seen(values[i++]);
        };
        results.push_back(evolve_complex(tasks[k], ObjectiveFn(told), config, lower, upper, each[k]));
        // The second test catches a worker that made more evaluations than the evolution here
        // used.
        if (parted || i != values.size())
            throw std::runtime_error("a worker's task evaluated other points than its evolution here");
        // Updated per task, before the break: if the second of three asked tasks fails, this stays
        // at 2.
        tasks_taken_ = k - first + 1;
        if (results.back().failed()) break;
    }
    return results;
}

// Both normal and failed runs end in finish(), which releases a caller waiting on the channel. An
// exception leaving this thread would terminate the process.
void AskTellSession::run() noexcept {
    try {
        auto call = [this](const double* x, std::size_t n) { return value(x, n); };
        const ObjectiveFn objective(call);
        SearchDriver driver = [this](ObjectiveFn fn, const std::vector<double>& lower,
                                     const std::vector<double>& upper,
                                     const SearchOptions& options) {
            if (driver_ == SearchDriverKind::independent)
                return minimize_independent_batched(
                    fn, source_, lower, upper, options,
                    [&](const std::vector<ComplexTask>& tasks, const Config& config) {
                        // Read anew for each loop of tasks, since the caller sets the switch after
                        // the thread has started.
                        if (task_order_) return run_tasks_in_order(tasks, config, lower, upper);
                        return run_tasks_side_by_side(
                            tasks, config, lower, upper,
                            [this](const std::vector<TaskEvaluation>& round, std::size_t size,
                                   std::vector<double>& values) {
                                return fetch_round(round, size, values);
                            },
                            [this](const TaskEvaluation& at, double f) {
                                // fetch_round has already scaled the value, so it passes through
                                // unchanged and only the point's id is recorded.
                                order_.push_back(by_task_[at.complex][at.index]);
                                return f;
                            },
                            workspaces_);
                    });
            return minimize_batched(fn, source_, lower, upper, options);
        };
        run_strategy(objective, lower_, upper_, options_, strategy_, driver);
        channel_.finish();
    } catch (const std::exception& fault) {
        channel_.finish(fault.what());
    } catch (...) {
        channel_.finish("the search failed");
    }
}

}  // namespace plexor
