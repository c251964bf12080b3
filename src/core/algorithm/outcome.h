// What a finished search reports: why it stopped, its loop history and its best point.
#pragma once

#include <cstddef>
#include <vector>

namespace plexor {

// In order of precedence when several tests hold at once.
enum class Termination {
    max_evaluations,
    objective_convergence,
    parameter_convergence,
    // Only with restarts: the best value stopped improving (stagnation.h).
    stagnation,
};

// "max_evaluations", "objective_convergence", "parameter_convergence" or
// "stagnation".
const char* termination_name(Termination termination) noexcept;

struct LoopRecord {
    std::size_t loop_index = 0;   // 0 describes the initial population
    std::size_t evaluations = 0;  // objective calls made up to this record
    std::size_t complexes = 0;    // complexes used by this loop, before any reduction
    double best_f = 0.0;
    double worst_f = 0.0;
    double geometric_range = 0.0;
    std::vector<double> best_x;
    // The search of a run with restarts that the record belongs to: 0 for
    // the first search, and for every record of a single search.
    std::size_t restart = 0;
};

struct MinimizeOutcome {
    std::vector<double> best_x;
    double best_f = 0.0;
    std::size_t evaluations = 0;
    std::size_t loops = 0;
    Termination termination = Termination::max_evaluations;
    std::vector<LoopRecord> history;  // always loops + 1 records
};

}  // namespace plexor
