#include "strict_fp.h"

#include "stagnation.h"

#include <utility>

#include "convergence.h"

namespace plexor {
namespace {

// Why a search that the raised pcento ended would have ended by its own
// tests in the same loop, if it would have. The objective test compares the
// best value of the last loop with that of kstop loops before, from loop
// kstop + 1 on (record 0 holds the initial population, record L the end of
// loop L).
Termination own_termination(const MinimizeOutcome& outcome, const SearchOptions& options) {
    const std::vector<LoopRecord>& history = outcome.history;
    const auto kstop = static_cast<std::size_t>(options.kstop);
    if (history.size() >= kstop + 2) {
        const double change =
            objective_change(history[history.size() - 1 - kstop].best_f, history.back().best_f);
        if (options.pcento > change) return Termination::objective_convergence;
    }
    if (!history.empty() && history.back().geometric_range <= options.parameter_epsilon)
        return Termination::parameter_convergence;
    return Termination::stagnation;
}

}  // namespace

SearchDriver stop_on_stagnation(SearchDriver inner, double tolerance) {
    return [inner = std::move(inner), tolerance](ObjectiveFn objective,
                                                 const std::vector<double>& lower,
                                                 const std::vector<double>& upper,
                                                 const SearchOptions& options)
               -> Result<MinimizeOutcome, MinimizeError> {
        if (!(tolerance > options.pcento)) return inner(objective, lower, upper, options);
        SearchOptions raised = options;
        raised.pcento = tolerance;
        Result<MinimizeOutcome, MinimizeError> searched = inner(objective, lower, upper, raised);
        if (searched && searched.value().termination == Termination::objective_convergence)
            searched.value().termination = own_termination(searched.value(), options);
        return searched;
    };
}

}  // namespace plexor
