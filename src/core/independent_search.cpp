/*
 * Runs a search whose evaluations can be done elsewhere: the initial points go out as one batch,
 * then each loop's complexes as self-contained tasks. Results are checked, merged in complex
 * order, sorted and tested for an end; if none holds, the population may lose a complex before the
 * next loop. A stop request or a failed evaluation gives an early report built from the points
 * held so far. The in-process functions supply a serial evaluator and runner for the same loop.
 */
#include "strict_fp.h"

#include "independent_search.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "convergence.h"
#include "population.h"
#include "random.h"
#include "stream_seed.h"

namespace plexor {
namespace {

// The report of a search that ended before its stopping tests decided, by a
// failure or else by a stop request; the population, when not empty, is sorted.
IndependentOutcome ended_early(const Population& population, std::size_t evaluations,
                               std::size_t loops, std::vector<LoopRecord>&& history,
                               std::optional<MinimizeError> failure) {
    IndependentOutcome ended;
    MinimizeOutcome& outcome = ended.outcome;
    // The best point is read from the front, so callers must sort first. An empty population has
    // no best point: best_f is NaN and best_x stays empty.
    if (population.empty()) {
        outcome.best_f = std::numeric_limits<double>::quiet_NaN();
    } else {
        outcome.best_x = population.front().x;
        outcome.best_f = population.front().f;
    }
    outcome.evaluations = evaluations;
    outcome.loops = loops;
    outcome.history = std::move(history);
    ended.stop_requested = !failure;
    ended.failure = std::move(failure);
    return ended;
}

IndependentOutcome completed(MinimizeOutcome&& outcome) {
    IndependentOutcome done;
    done.outcome = std::move(outcome);
    return done;
}

// A batch holds a value per point, or ends early at its first non-finite one.
void check_batch(const std::vector<double>& values, std::size_t points) {
    const bool complete = values.size() == points;
    // For five points, five values pass, and so do three whose last is NaN; three finite values
    // throw, as does an empty batch. A full batch may hold a non-finite value anywhere, since the
    // reader stops at the first.
    const bool ends_at_failure = values.size() < points && !values.empty() &&
                                 !std::isfinite(values.back());
    if (!complete && !ends_at_failure)
        throw std::logic_error("batch evaluator returns a value per point");
}

// The runner's results answer the tasks in complex order, each within its
// budget; only a failed task may end the list early.
void check_task_results(const std::vector<ComplexTaskResult>& results,
                        const std::vector<ComplexTask>& tasks, std::size_t n) {
    // A short list passes only when its last result failed, so a runner may stop at the first
    // failure but cannot silently leave out a complex.
    if (results.size() > tasks.size() || (results.size() < tasks.size() &&
                                          (results.empty() || !results.back().failed())))
        throw std::logic_error("task runner returns a result per task");
    for (std::size_t k = 0; k < results.size(); ++k) {
        const ComplexTaskResult& result = results[k];
        // merge_complexes turns the complex number and the point count into population indices
        // without a check of its own, so both must match the task before anything is merged.
        const bool well_formed = result.complex == tasks[k].complex &&
                                 result.points.size() == tasks[k].points.size() &&
                                 result.evaluations() <= tasks[k].budget &&
                                 result.evaluated_points.size() == result.evaluations() * n;
        if (!well_formed) throw std::logic_error("task result answers its task");
        // The last value is exempt, as it may be the one that ended the task: of four values, the
        // first three are tested. Writing i + 1 on the left keeps the bound from wrapping when a
        // task made no evaluations.
        for (std::size_t i = 0; i + 1 < result.evaluations(); ++i) {
            if (!std::isfinite(result.evaluated_values[i]))
                throw std::logic_error("a task stops at its first non-finite value");
        }
    }
}

// One task per complex: copies of its members, its stream and its share of
// the budget that remains.
std::vector<ComplexTask> make_tasks(const Population& population, std::size_t complexes,
                                    std::size_t loop, const std::vector<double>& normalized_std,
                                    const Config& config, std::size_t evaluations) {
    const std::size_t q = config.points_per_complex;
    // The shares are fixed before any task runs, so no task's budget depends on how many calls
    // another makes. The subtraction needs evaluations to be no more than the maximum.
    const std::vector<std::size_t> budgets = split_loop_budget(
        config.max_evaluations - evaluations, complexes, full_task_need(config));
    std::vector<ComplexTask> tasks(complexes);
    for (std::size_t k = 0; k < complexes; ++k) {
        ComplexTask& task = tasks[k];
        task.loop = loop;
        task.complex = k;
        // The seed depends on the search's seed, the loop and the complex alone, so a task draws
        // the same numbers wherever and in whatever order the tasks run.
        task.stream_seed = stream_seed(config.seed, loop, k);
        task.budget = budgets[k];
        task.points.reserve(q);
        // Members are copied, not moved, so the population stays whole while the tasks run and can
        // still be reported if they are stopped.
        for (std::size_t j = 0; j < q; ++j)
            task.points.push_back(population[member_index(k, j, complexes)]);
        task.normalized_std = normalized_std;
    }
    return tasks;
}

// The initial points, drawn before any is evaluated so that the batch can be
// evaluated anywhere, with the draws of the serial search; sorted, or the
// search's early end.
Result<Population, IndependentOutcome> initial_population(const Config& config,
                                                          const std::vector<double>& lower,
                                                          const std::vector<double>& upper,
                                                          const BatchEvaluator& evaluate_batch) {
    PortableRandom random(config.seed);
    std::vector<std::vector<double>> drawn = draw_initial_points(config, lower, upper, random);
    BatchValues batch = evaluate_batch(drawn);
    if (!batch) return ended_early(Population(), 0, 0, {}, std::nullopt);
    const std::vector<double>& values = batch.value();
    check_batch(values, drawn.size());
    Population population;
    population.reserve(drawn.size());
    // Read in population order up to the first non-finite value.
    for (std::size_t i = 0; i < values.size(); ++i) {
        // If the third value is NaN, i is 2: two points are kept and three evaluations counted,
        // the failing one included. Any values after it are ignored, even when the batch holds
        // them.
        if (!std::isfinite(values[i])) {
            sort_by_value(population);
            return ended_early(population, i + 1, 0, {},
                               MinimizeError::non_finite_objective(values[i]));
        }
        population.push_back(Point{std::move(drawn[i]), values[i]});
    }
    sort_by_value(population);
    return population;
}

// Puts the evolved complexes back into their interleaved places and counts
// their calls, in complex order up to the first failed task: the tasks after
// it are not part of the search, even when a runner has run them. Returns
// that task's failure.
std::optional<MinimizeError> merge_complexes(Population& population, std::size_t complexes,
                                             std::vector<ComplexTaskResult>& results,
                                             std::size_t& evaluations) {
    for (ComplexTaskResult& result : results) {
        // A failed task's points are put back and its calls counted before the return. If the
        // second of three tasks fails, complexes 0 and 1 are replaced while complex 2 keeps its
        // points from before the loop.
        for (std::size_t j = 0; j < result.points.size(); ++j)
            population[member_index(result.complex, j, complexes)] = std::move(result.points[j]);
        evaluations += result.evaluations();
        if (result.failed()) return result.failure();
    }
    return std::nullopt;
}

}  // namespace

Result<IndependentOutcome, MinimizeError> minimize_independent(const std::vector<double>& lower,
                                                               const std::vector<double>& upper,
                                                               const SearchOptions& options,
                                                               const BatchEvaluator& evaluate_batch,
                                                               const TaskRunner& run_tasks) {
    Result<Config, MinimizeError> resolved = resolve_config(options, lower, upper);
    if (!resolved) return std::move(resolved).error();
    const Config& config = resolved.value();
    const std::size_t n = lower.size();

    Result<Population, IndependentOutcome> initial =
        initial_population(config, lower, upper, evaluate_batch);
    // The early report becomes this function's successful result, even when it carries a failure;
    // only options that cannot be resolved come back as a MinimizeError.
    if (!initial) return std::move(initial).error();
    Population population = std::move(initial.value());
    std::size_t evaluations = population.size();
    std::size_t complexes = config.complexes;
    std::size_t loops = 0;

    ParameterStats stats = compute_parameter_stats(population, lower, upper);
    std::vector<LoopRecord> history;
    // Record 0 describes the initial population, so the history has an entry even when the search
    // ends before its first loop.
    record_loop(history, 0, evaluations, complexes, population, stats.geometric_range);
    if (std::optional<Termination> stop =
            initial_termination(evaluations, stats.geometric_range, config))
        return completed(finish(population, evaluations, loops, *stop, std::move(history)));

    std::vector<double> best_by_loop;
    SortBuffer sort_buffer;
    StatsScratch stats_scratch;
    ParameterStats next;
    for (;;) {
        // The budget test has passed, so some budget remains for this loop.
        const std::vector<ComplexTask> tasks = make_tasks(population, complexes, loops + 1,
                                                          stats.normalized_std, config,
                                                          evaluations);
        TaskResults ran = run_tasks(tasks, config);
        // Nothing of this loop has been merged yet, so a stop reports the points, counts and
        // history of the last finished loop.
        if (!ran)
            return ended_early(population, evaluations, loops, std::move(history), std::nullopt);
        check_task_results(ran.value(), tasks, n);
        std::optional<MinimizeError> failure =
            merge_complexes(population, complexes, ran.value(), evaluations);
        sort_by_value(population, sort_buffer);  // shuffles the complexes back together
        // The failed loop gets no record and does not raise loops, though its evaluations are
        // already counted. The sort has to come before this return, because ended_early takes the
        // best point from the front.
        if (failure)
            return ended_early(population, evaluations, loops, std::move(history),
                               std::move(failure));
        compute_parameter_stats(population, lower, upper, next, stats_scratch);
        ++loops;
        record_loop(history, loops, evaluations, complexes, population, next.geometric_range);
        if (std::optional<Termination> stop = end_of_loop_termination(
                population, best_by_loop, evaluations, next.geometric_range, config))
            return completed(finish(population, evaluations, loops, *stop, std::move(history)));
        // Gives the next tasks the normalized_std just computed and leaves the old storage in next
        // for reuse. The figures are taken before a complex is dropped, so they cover its points
        // too.
        std::swap(stats, next);
        if (complexes > config.min_complexes) {
            // The drop takes the old count, so complexes falls only afterwards; member_index needs
            // the count and the population to agree. Starting from 4 complexes with a minimum of
            // 2, the loops run with 4, 3, 2, 2 and so on.
            population = drop_last_complex(std::move(population), complexes,
                                           config.points_per_complex);
            --complexes;
        }
    }
}

BatchValues evaluate_batch_in_process(const std::vector<std::vector<double>>& points,
                                      ObjectiveFn objective) {
    std::vector<double> values;
    values.reserve(points.size());
    for (const std::vector<double>& x : points) {
        values.push_back(objective(x.data(), x.size()));
        // The non-finite value stays as the last entry, which is what lets check_batch accept a
        // short batch.
        if (!std::isfinite(values.back())) break;
    }
    return values;
}

TaskResults run_tasks_in_process(const std::vector<ComplexTask>& tasks, ObjectiveFn objective,
                                 const Config& config, const std::vector<double>& lower,
                                 const std::vector<double>& upper) {
    std::vector<ComplexTaskResult> results;
    results.reserve(tasks.size());
    // One workspace serves all tasks because they run one after another here; tasks running at the
    // same time could not share it.
    CceWorkspace workspace(lower.size(), config.points_per_complex);
    for (const ComplexTask& task : tasks) {
        results.push_back(evolve_complex(task, objective, config, lower, upper, workspace));
        // The failed result is stored before the break, so the list ends with it as
        // check_task_results requires.
        if (results.back().failed()) break;
    }
    return results;
}

Result<IndependentOutcome, MinimizeError> minimize_independent(ObjectiveFn objective,
                                                               const std::vector<double>& lower,
                                                               const std::vector<double>& upper,
                                                               const SearchOptions& options) {
    // Neither of these two callbacks ever reports a stop, so this overload ends early only through
    // a failure.
    const BatchEvaluator evaluate = [objective](const std::vector<std::vector<double>>& points) {
        return evaluate_batch_in_process(points, objective);
    };
    const TaskRunner run = [objective, &lower, &upper](const std::vector<ComplexTask>& tasks,
                                                       const Config& config) {
        return run_tasks_in_process(tasks, objective, config, lower, upper);
    };
    return minimize_independent(lower, upper, options, evaluate, run);
}

}  // namespace plexor
