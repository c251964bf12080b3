// The core's single failure type and its messages.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/algorithm/outcome.h"

namespace plexor {

enum class MinimizeErrorKind {
    EmptyBounds,
    BoundsLengthMismatch,
    InitialPointLength,
    InvalidBounds,
    InvalidConfig,
    NonFiniteObjective,
    SimplexOutOfReach,  // a configuration error with counts in its text
    PopulationAllocation,
    WorkspaceAllocation,
};

struct MinimizeError {
    MinimizeErrorKind kind;
    // BoundsLengthMismatch: lengths of lower and upper.
    // InitialPointLength: length of the initial point and n.
    // InvalidBounds: the index in `first`.
    // SimplexOutOfReach: simplex_size, points_per_complex and the positions
    // that draws reach. PopulationAllocation: points, parameters and bytes.
    // WorkspaceAllocation: points per complex, points of the population and
    // bytes.
    std::size_t first = 0;
    std::size_t second = 0;
    std::size_t third = 0;
    // InvalidBounds: lower[i] and upper[i]. NonFiniteObjective: the value in `lower_value`.
    double lower_value = 0.0;
    double upper_value = 0.0;
    // InvalidConfig: the option check's own text, without the prefix.
    const char* config_text = "";
    // NonFiniteObjective: the records of the loops completed before the
    // failing evaluation (none when it came during the initial population),
    // so that a caller can report the work done.
    std::vector<LoopRecord> history{};
    // NonFiniteObjective inside a polish (a stop requested there included):
    // the polishes begun, the stopped one included, and their evaluations
    // before the stopping one; 0 polishes when it came elsewhere.
    std::size_t polishes_begun = 0;
    std::size_t polish_evaluations = 0;
    // NonFiniteObjective: the value came in a polish (polish.h), after the
    // searches whose records `history` holds.
    bool in_polish = false;

    static MinimizeError empty_bounds();
    static MinimizeError bounds_length_mismatch(std::size_t lower_length, std::size_t upper_length);
    static MinimizeError initial_point_length(std::size_t length, std::size_t n);
    static MinimizeError invalid_bounds(std::size_t index, double lower, double upper);
    static MinimizeError invalid_config(const char* text);
    static MinimizeError non_finite_objective(double value);
    static MinimizeError simplex_out_of_reach(std::size_t simplex_size,
                                              std::size_t points_per_complex,
                                              std::size_t reachable);
    static MinimizeError population_allocation(std::size_t points, std::size_t n,
                                               std::size_t bytes);
    static MinimizeError workspace_allocation(std::size_t points_per_complex,
                                              std::size_t points, std::size_t bytes);

    // The text that reaches the R user.
    std::string message() const;
};

}  // namespace plexor
