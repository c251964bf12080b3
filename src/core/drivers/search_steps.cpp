/*
 * Keeps one search as a state machine whose state is request_: the constructor asks for the
 * initial points, each tell method checks that its answer fits the open request, and the search
 * then runs on until it needs another answer or ends. tell_values fills population_ and enters
 * start_loops, which makes the evolution; from there advance alternates between the evolution's
 * requests and end_loop. The evolution works on population_, stats_ and evaluations_ through the
 * LoopView given to its begin, so that call must be repeated for each loop. An ending goes through
 * end_early, complete or fail, which fill outcome_, clear evolving_ and reset request_.
 */
#include "core/algorithm/strict_fp.h"

#include "core/drivers/search_steps.h"

#include <cmath>
#include <limits>
#include <new>
#include <stdexcept>
#include <utility>

namespace plexor {

SearchSteps::SearchSteps(const std::vector<double>& lower, const std::vector<double>& upper,
                         const SearchOptions& options, EvolutionFactory make_evolution)
    : lower_(lower), upper_(upper), make_evolution_(make_evolution), loop_stop_(options.loop_stop) {
    Result<Config, MinimizeError> resolved = resolve_config(options, lower, upper);
    if (!resolved) {
        // config_ stays empty on this path, so config() must not be called after it.
        fail(std::move(resolved).error());
        return;
    }
    // Both are in place before the evolution is made, which receives references to them. They are
    // also declared before evolution_, so they are destroyed after it.
    config_.emplace(std::move(resolved.value()));
    random_.emplace(config_->seed);
    const std::size_t n = lower.size();
    // A budget below the full population ends the search after this
    // population, so room beyond the budget would never be used.
    const std::size_t target = std::min(population_size(*config_), config_->max_evaluations);
    // The population is the search's largest holding: when memory runs short,
    // it runs short here, before any call, and the user learns how large the
    // population is.
    try {
        population_.reserve(target);
        drawn_ = draw_initial_points(*config_, lower, upper, *random_);
    } catch (const std::bad_alloc&) {
        fail(MinimizeError::population_allocation(target, n, population_bytes(target, n)));
        return;
    }
    request_.kind = SearchRequest::Kind::evaluate_points;
    // The request points into this object and copies nothing; drawn_ has to stay untouched until
    // tell_values takes the answer.
    request_.points = &drawn_;
}

void SearchSteps::tell_values(const std::vector<double>& values) {
    if (request_.kind != SearchRequest::Kind::evaluate_points)
        throw std::logic_error("values answer a request for points");
    const bool complete = values.size() == drawn_.size();
    // With 10 points asked, 4 values are accepted only if the fourth is NaN or infinite; 4 finite
    // values are refused, as are more than 10.
    const bool ends_at_failure =
        values.size() < drawn_.size() && !values.empty() && !std::isfinite(values.back());
    if (!complete && !ends_at_failure)
        throw std::logic_error("the values answer every point, or end at a non-finite one");
    // Read in population order up to the first non-finite value.
    for (std::size_t i = 0; i < values.size(); ++i) {
        if (!std::isfinite(values[i])) {
            // The failing call counts as an evaluation, but its point stays out of the population:
            // values 3.0, 1.5, NaN give 3 evaluations and 2 points, with 1.5 as the best.
            evaluations_ = i + 1;
            end_early(MinimizeError::non_finite_objective(values[i]));
            return;
        }
        population_.push_back(Point{std::move(drawn_[i]), values[i]});  // within the reserved room
    }
    evaluations_ = values.size();
    // Assigning a new vector gives the storage back, where clear() would keep its capacity through
    // all the loops.
    drawn_ = std::vector<std::vector<double>>();
    start_loops();
}

void SearchSteps::start_loops() {
    const std::size_t n = lower_.size();
    try {
        if (population_.size() >= 2) sort_by_value(population_);
    } catch (const std::bad_alloc&) {
        const std::size_t points = population_.size();
        fail(MinimizeError::population_allocation(points, n, population_bytes(points, n)));
        return;
    }
    const Config& config = *config_;
    complexes_ = config.complexes;
    stats_ = compute_parameter_stats(population_, lower_, upper_);
    // Recorded before the initial tests, so that a search ending right here still has its loop 0
    // in the history.
    record_loop(history_, 0, evaluations_, complexes_, population_, stats_.geometric_range);
    if (std::optional<Termination> stop =
            initial_termination(evaluations_, stats_.geometric_range, config)) {
        complete(*stop);
        return;
    }
    // The scratch of the loops and of the population sort, made before the
    // first loop so that none of it can run short later.
    evolution_ = make_evolution_(config, lower_, upper_, *random_);
    try {
        evolution_->reserve(n, population_.size());
        sort_buffer_.ranked.reserve(population_.size());
        sort_buffer_.spare.reserve(population_.size());
    } catch (const std::bad_alloc&) {
        // sizeof does not evaluate its operand, so ranked[0] is allowed here although the vector
        // may be empty.
        const std::size_t sort_bytes =
            population_.size() * (sizeof(sort_buffer_.ranked[0]) + sizeof(Point));
        fail(MinimizeError::workspace_allocation(config.points_per_complex, population_.size(),
                                                 evolution_->reserve_bytes(n) + sort_bytes));
        return;
    }
    // Set only once the evolution and its scratch exist, since advance calls the evolution for as
    // long as this holds.
    evolving_ = true;
    begin_loop();
}

void SearchSteps::begin_loop() {
    // loops_ counts finished loops, so the loop being started has the number loops_ + 1, and the
    // first one is loop 1.
    evolution_->begin(LoopView{population_, complexes_, loops_ + 1, stats_, evaluations_});
    advance();
}

// The evolution's next request, or the end of the loop when it has none.
void SearchSteps::advance() {
    // A loop and not a single test: end_loop begins the next loop itself, and that one may have no
    // request either. It ends with a request to answer, or when end_loop completes the search and
    // clears evolving_.
    while (evolving_) {
        if (evolution_->next(request_)) return;
        end_loop();
    }
}

void SearchSteps::end_loop() {
    const Config& config = *config_;
    sort_by_value(population_, sort_buffer_);  // shuffles the complexes back together
    // Goes to next_stats_, since stats_ still holds the figures that the finished loop ran with.
    compute_parameter_stats(population_, lower_, upper_, next_stats_, stats_scratch_);
    ++loops_;
    record_loop(history_, loops_, evaluations_, complexes_, population_,
                next_stats_.geometric_range);
    if (std::optional<Termination> stop = end_of_loop_termination(
            population_, best_by_loop_, evaluations_, next_stats_.geometric_range, config)) {
        complete(*stop);
        return;
    }
    // Asked last, so the built-in tests decide the reported termination when both would end the
    // search.
    if (loop_stop_ && loop_stop_(history_, population_)) {
        complete(Termination::stagnation);
        return;
    }
    // Swapping keeps the storage of both for reuse. These statistics were taken before the
    // reduction below, so the next loop works with figures that still include the complex dropped
    // here.
    std::swap(stats_, next_stats_);
    // One complex goes per loop down to the minimum: 5 complexes with a minimum of 3 run as 5, 4,
    // 3, 3. The drop needs the old count, so the decrement comes after it.
    if (complexes_ > config.min_complexes) {
        population_ =
            drop_last_complex(std::move(population_), complexes_, config.points_per_complex);
        --complexes_;
    }
    evolution_->begin(LoopView{population_, complexes_, loops_ + 1, stats_, evaluations_});
}

void SearchSteps::tell_value(double f) {
    if (request_.kind != SearchRequest::Kind::evaluate_point)
        throw std::logic_error("a value answers a request for a point");
    if (std::optional<MinimizeError> failure = evolution_->tell_value(f)) {
        // A failed evaluation still yields an outcome with the best point so far, and the error
        // travels inside it.
        end_early(std::move(failure));
        return;
    }
    advance();
}

void SearchSteps::tell_results(std::vector<ComplexTaskResult>& results) {
    if (request_.kind != SearchRequest::Kind::run_tasks)
        throw std::logic_error("task results answer a request for tasks");
    if (std::optional<MinimizeError> failure = evolution_->tell_results(results)) {
        end_early(std::move(failure));
        return;
    }
    advance();
}

void SearchSteps::stop() {
    // A finished search keeps the outcome it has; stopping it again changes nothing.
    if (finished()) return;
    end_early(std::nullopt);
}

void SearchSteps::end_early(std::optional<MinimizeError> failure) {
    MinimizeOutcome outcome;
    // Mid-loop, the complexes are sorted only each within itself.
    sort_by_value(population_, sort_buffer_);
    // Happens when the very first value was not finite, or when the search is stopped before any
    // value came: best_x stays empty and best_f is NaN.
    if (population_.empty()) {
        outcome.best_f = std::numeric_limits<double>::quiet_NaN();
    } else {
        outcome.best_x = population_.front().x;
        outcome.best_f = population_.front().f;
    }
    outcome.evaluations = evaluations_;
    outcome.loops = loops_;
    outcome.history = std::move(history_);
    // An ending without a failure can only come from stop(), so the missing error is what marks
    // the outcome as stopped.
    const bool stopped = !failure;
    outcome_.emplace(SteppedOutcome{std::move(outcome), std::move(failure), stopped});
    evolving_ = false;
    request_ = SearchRequest();
}

void SearchSteps::complete(Termination termination) {
    SteppedOutcome done;
    // history_ is moved out here, so nothing may record or read it afterwards.
    done.outcome = finish(population_, evaluations_, loops_, termination, std::move(history_));
    outcome_.emplace(std::move(done));
    evolving_ = false;
    request_ = SearchRequest();
}

void SearchSteps::fail(MinimizeError error) {
    outcome_.emplace(std::move(error));
    evolving_ = false;
    request_ = SearchRequest();
}

Result<SteppedOutcome, MinimizeError> SearchSteps::take_outcome() {
    // Throws before the end of the search, and also on a second call, since the first one empties
    // outcome_ while finished() stays true.
    if (!outcome_) throw std::logic_error("the search has finished");
    Result<SteppedOutcome, MinimizeError> taken = std::move(*outcome_);
    outcome_.reset();
    return taken;
}

}  // namespace plexor
