/*
 * Gives each reason for stopping its fixed text, a string literal that callers need not free; a
 * value outside the enumerators reads as "max_evaluations".
 */
#include "core/algorithm/strict_fp.h"

#include "core/algorithm/outcome.h"

namespace plexor {

const char* termination_name(Termination termination) noexcept {
    switch (termination) {
        case Termination::max_evaluations: return "max_evaluations";
        case Termination::objective_convergence: return "objective_convergence";
        case Termination::parameter_convergence: return "parameter_convergence";
        case Termination::stagnation: return "stagnation";
    }
    return "max_evaluations";
}

}  // namespace plexor
