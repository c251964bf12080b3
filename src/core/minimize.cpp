/*
 * Runs the whole search in the calling thread, with one random stream for the initial points and
 * all later steps, so the order of the steps is part of the result. Each loop evolves the
 * complexes in place, sorts the population, records the loop and tests for an end. If the search
 * goes on, it may shrink by one complex. A failed step ends it with an error that carries the
 * history.
 */
#include "strict_fp.h"

#include "minimize.h"

#include <new>
#include <optional>
#include <utility>

#include "cce.h"
#include "convergence.h"
#include "population.h"
#include "random.h"

namespace plexor {

Result<MinimizeOutcome, MinimizeError> minimize(ObjectiveFn objective,
                                                const std::vector<double>& lower,
                                                const std::vector<double>& upper,
                                                const SearchOptions& options) {
    Result<Config, MinimizeError> resolved = resolve_config(options, lower, upper);
    if (!resolved) return std::move(resolved).error();
    const Config& config = resolved.value();

    PortableRandom random(config.seed);
    Result<InitialPopulation, MinimizeError> initial =
        draw_initial_population(objective, config, lower, upper, random);
    if (!initial) return std::move(initial).error();
    Population population = std::move(initial.value().points);
    std::size_t evaluations = initial.value().evaluations;
    std::size_t complexes = config.complexes;
    std::size_t loops = 0;

    ParameterStats stats = compute_parameter_stats(population, lower, upper);
    std::vector<LoopRecord> history;
    record_loop(history, 0, evaluations, complexes, population, stats.geometric_range);
    if (std::optional<Termination> stop =
            initial_termination(evaluations, stats.geometric_range, config))
        return finish(population, evaluations, loops, *stop, std::move(history));

    // The scratch of the steps and of the population sort, made before the
    // first step so that none of it can run short later.
    CceWorkspace workspace;
    SortBuffer sort_buffer;
    try {
        workspace = CceWorkspace(lower.size(), config.points_per_complex);
        // The population never grows after this point, so its present size is enough for every
        // later sort.
        sort_buffer.ranked.reserve(population.size());
        sort_buffer.spare.reserve(population.size());
    } catch (const std::bad_alloc&) {
        // Adds the sort's share to that of the steps, so the error reports the memory for both;
        // sizeof does not evaluate ranked[0], so an empty vector is no problem.
        const std::size_t sort_bytes =
            population.size() * (sizeof(sort_buffer.ranked[0]) + sizeof(Point));
        return MinimizeError::workspace_allocation(
            config.points_per_complex, population.size(),
            workspace_bytes(lower.size(), config.points_per_complex) + sort_bytes);
    }
    CceContext context{objective, config, lower, upper, random, workspace};
    std::vector<double> best_by_loop;
    StatsScratch stats_scratch;
    ParameterStats next;
    for (;;) {
        // Both loops test the budget. When it runs out partway, the remaining complexes keep their
        // points, but the loop is still sorted, recorded and counted before the end is decided.
        for (std::size_t k = 0; k < complexes && evaluations < config.max_evaluations; ++k) {
            for (std::size_t t = 0;
                 t < config.evolution_steps && evaluations < config.max_evaluations; ++t) {
                Result<std::size_t, MinimizeError> stepped =
                    cce_step(population, k, complexes, stats.normalized_std, evaluations, context);
                if (!stepped) {
                    MinimizeError error = std::move(stepped).error();
                    // Holds the finished loops only, as the current one has not been recorded yet.
                    error.history = std::move(history);
                    return error;
                }
                // The step returns the new total, not the number of calls it made, so it is
                // assigned and not added.
                evaluations = stepped.value();
            }
        }
        sort_by_value(population, sort_buffer);  // shuffles the complexes back together
        compute_parameter_stats(population, lower, upper, next, stats_scratch);
        ++loops;
        record_loop(history, loops, evaluations, complexes, population, next.geometric_range);
        if (std::optional<Termination> stop = end_of_loop_termination(
                population, best_by_loop, evaluations, next.geometric_range, config))
            return finish(population, evaluations, loops, *stop, std::move(history));
        // Must follow the termination test and precede the next steps, which read stats; next
        // keeps the old storage for reuse.
        std::swap(stats, next);
        if (complexes > config.min_complexes) {
            // Shrinking comes after the record and the test, so both see the population that was
            // evolved. The old count is needed here, hence the decrement afterwards.
            population = drop_last_complex(std::move(population), complexes,
                                           config.points_per_complex);
            --complexes;
        }
    }
}

}  // namespace plexor
