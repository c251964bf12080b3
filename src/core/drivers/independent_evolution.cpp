#include "core/algorithm/strict_fp.h"

#include "core/drivers/independent_evolution.h"

#include <cmath>
#include <stdexcept>

#include "core/algorithm/stream_seed.h"

namespace plexor {
namespace {

// The runner's results answer the tasks in complex order, each within its
// budget; only a failed task may end the list early.
void check_task_results(const std::vector<ComplexTaskResult>& results,
                        const std::vector<ComplexTask>& tasks, std::size_t n) {
    if (results.size() > tasks.size() || (results.size() < tasks.size() &&
                                          (results.empty() || !results.back().failed())))
        throw std::logic_error("task runner returns a result per task");
    for (std::size_t k = 0; k < results.size(); ++k) {
        const ComplexTaskResult& result = results[k];
        const bool well_formed = result.complex == tasks[k].complex &&
                                 result.points.size() == tasks[k].points.size() &&
                                 result.evaluations() <= tasks[k].budget &&
                                 result.evaluated_points.size() == result.evaluations() * n;
        if (!well_formed) throw std::logic_error("task result answers its task");
        for (std::size_t i = 0; i + 1 < result.evaluations(); ++i) {
            if (!std::isfinite(result.evaluated_values[i]))
                throw std::logic_error("a task stops at its first non-finite value");
        }
    }
}

}  // namespace

std::unique_ptr<LoopEvolution> IndependentEvolution::make(const Config& config,
                                                          const std::vector<double>& lower,
                                                          const std::vector<double>&,
                                                          PortableRandom&) {
    return std::make_unique<IndependentEvolution>(config, lower.size());
}

// One task per complex: copies of its members, its stream and its share of
// the budget that remains.
void IndependentEvolution::begin(const LoopView& loop) {
    population_ = &loop.population;
    complexes_ = loop.complexes;
    evaluations_ = &loop.evaluations;
    asked_ = false;
    answered_ = false;
    // The budget test has passed, so some budget remains for this loop.
    const std::size_t q = config_.points_per_complex;
    const std::vector<std::size_t> budgets = split_loop_budget(
        config_.max_evaluations - loop.evaluations, complexes_, full_task_need(config_));
    tasks_.assign(complexes_, ComplexTask());
    for (std::size_t k = 0; k < complexes_; ++k) {
        ComplexTask& task = tasks_[k];
        task.loop = loop.loop;
        task.complex = k;
        task.stream_seed = stream_seed(config_.seed, loop.loop, k);
        task.budget = budgets[k];
        task.points.reserve(q);
        for (std::size_t j = 0; j < q; ++j)
            task.points.push_back(loop.population[member_index(k, j, complexes_)]);
        task.normalized_std = loop.stats.normalized_std;
    }
}

bool IndependentEvolution::next(SearchRequest& request) {
    if (answered_) return false;
    asked_ = true;
    request.kind = SearchRequest::Kind::run_tasks;
    request.tasks = &tasks_;
    return true;
}

std::optional<MinimizeError> IndependentEvolution::tell_value(double) {
    throw std::logic_error("the independent-complex search asks for tasks");
}

// Puts the evolved complexes back into their interleaved places and counts
// their calls, in complex order up to the first failed task: the tasks after
// it are not part of the search, even when a runner has run them.
std::optional<MinimizeError> IndependentEvolution::tell_results(
    std::vector<ComplexTaskResult>& results) {
    if (!asked_ || answered_) throw std::logic_error("results answer the loop's tasks once");
    check_task_results(results, tasks_, n_);
    answered_ = true;
    Population& population = *population_;
    for (ComplexTaskResult& result : results) {
        for (std::size_t j = 0; j < result.points.size(); ++j)
            population[member_index(result.complex, j, complexes_)] = std::move(result.points[j]);
        *evaluations_ += result.evaluations();
        if (result.failed()) return result.failure();
    }
    return std::nullopt;
}

}  // namespace plexor
