/*
 * Ends a search whose best value has stalled, in one of two ways. The spread rule compares the
 * recent change of the best value with the spread of the population's values, and is installed as
 * the search's loop_stop. The value rule switches on the objective test through pcento and kstop,
 * then renames the end that test makes. Both wrap an inner driver and change a copy of the
 * options.
 */
#include "core/algorithm/strict_fp.h"

#include "core/drivers/stagnation.h"

#include <cstdint>
#include <utility>

#include "core/algorithm/population.h"

namespace plexor {

LoopStop stagnant_against_spread(double tolerance, std::size_t loops) {
    return [tolerance, loops](const std::vector<LoopRecord>& history,
                              const std::vector<Point>& population) {
        // Looking back over `loops` loops takes one record more than that: with 9, the first
        // comparison needs ten records and reads index 0.
        if (history.size() <= loops || population.empty()) return false;
        const double before = history[history.size() - 1 - loops].best_f;
        const double best = population.front().f;
        // Needs the population sorted, best first; of ten points, index 4 is the median. With a
        // best of 5, a median of 7 and a tolerance of 1e-4, a change up to 2e-4 stops the search.
        const double spread = population[(population.size() - 1) / 2].f - best;
        return before - best <= rounded(tolerance * spread);
    };
}

SearchDriver stop_on_stagnation(SearchDriver inner, double tolerance, std::size_t loops,
                                StagnationScale scale) {
    if (scale == StagnationScale::spread) {
        return [inner = std::move(inner), tolerance, loops](
                   ObjectiveFn objective, const std::vector<double>& lower,
                   const std::vector<double>& upper,
                   const SearchOptions& options) -> Result<MinimizeOutcome, MinimizeError> {
            // The negated test also lets a NaN tolerance run the search unchanged.
            if (options.pcento > 0.0 || !(tolerance > 0.0))
                return inner(objective, lower, upper, options);
            SearchOptions watched = options;
            watched.loop_stop = stagnant_against_spread(tolerance, loops);
            return inner(objective, lower, upper, watched);
        };
    }
    return [inner = std::move(inner), tolerance, loops](
               ObjectiveFn objective, const std::vector<double>& lower,
               const std::vector<double>& upper,
               const SearchOptions& options) -> Result<MinimizeOutcome, MinimizeError> {
        if (options.pcento > 0.0 || !(tolerance > 0.0))
            return inner(objective, lower, upper, options);
        SearchOptions watched = options;
        watched.pcento = tolerance;
        watched.kstop = static_cast<std::int32_t>(loops);
        Result<MinimizeOutcome, MinimizeError> searched = inner(objective, lower, upper, watched);
        if (!searched) return searched;
        MinimizeOutcome& outcome = searched.value();
        // With pcento 0 the search's own objective test never holds: this
        // end is the rule's, unless the parameter test holds too.
        if (outcome.termination == Termination::objective_convergence) {
            // Reads the last record, so a search that ends by the objective test must return a
            // non-empty history.
            const bool contracted =
                outcome.history.back().geometric_range <= options.parameter_epsilon;
            outcome.termination =
                contracted ? Termination::parameter_convergence : Termination::stagnation;
        }
        return searched;
    };
}

}  // namespace plexor
