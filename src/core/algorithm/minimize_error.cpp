/*
 * Builds the core's failure values and turns them into text. Each factory sets a kind and files
 * its numbers in general slots (`first`, `second`, `third`, `lower_value`, `upper_value`) or its
 * text in `config_text`; message() reads the same slots back by kind. A factory and its case in
 * message() therefore have to change together. The text is put together only when message() is
 * called, so until then a caller can read the plain numbers. The factories leave the history and
 * polish fields at their defaults, and the text never depends on them.
 */
#include "core/algorithm/minimize_error.h"

#include "core/algorithm/number_format.h"
#include "core/algorithm/simplex_position.h"

namespace plexor {

MinimizeError MinimizeError::empty_bounds() {
    return MinimizeError{MinimizeErrorKind::EmptyBounds};
}

MinimizeError MinimizeError::bounds_length_mismatch(std::size_t lower_length,
                                                    std::size_t upper_length) {
    MinimizeError error{MinimizeErrorKind::BoundsLengthMismatch};
    error.first = lower_length;
    error.second = upper_length;
    return error;
}

MinimizeError MinimizeError::initial_point_length(std::size_t length, std::size_t n) {
    MinimizeError error{MinimizeErrorKind::InitialPointLength};
    error.first = length;
    error.second = n;
    return error;
}

// Only `index` goes into a count slot; the bounds keep their full double values, so the message
// can print them to the last digit.
MinimizeError MinimizeError::invalid_bounds(std::size_t index, double lower, double upper) {
    MinimizeError error{MinimizeErrorKind::InvalidBounds};
    error.first = index;
    error.lower_value = lower;
    error.upper_value = upper;
    return error;
}

// Keeps the pointer and copies nothing, so `text` must outlive the error and each copy of it. The
// string literals that resolve_config passes do.
MinimizeError MinimizeError::invalid_config(const char* text) {
    MinimizeError error{MinimizeErrorKind::InvalidConfig};
    error.config_text = text;
    return error;
}

// Shares `lower_value` with the bounds errors; `upper_value` stays 0 and is not printed for this
// kind.
MinimizeError MinimizeError::non_finite_objective(double value) {
    MinimizeError error{MinimizeErrorKind::NonFiniteObjective};
    error.lower_value = value;
    return error;
}

MinimizeError MinimizeError::simplex_out_of_reach(std::size_t simplex_size,
                                                  std::size_t points_per_complex,
                                                  std::size_t reachable) {
    MinimizeError error{MinimizeErrorKind::SimplexOutOfReach};
    error.first = simplex_size;
    error.second = points_per_complex;
    error.third = reachable;
    return error;
}

// `bytes` may be the largest std::size_t, because population_bytes stops there when the product
// would overflow.
MinimizeError MinimizeError::population_allocation(std::size_t points, std::size_t n,
                                                   std::size_t bytes) {
    MinimizeError error{MinimizeErrorKind::PopulationAllocation};
    error.first = points;
    error.second = n;
    error.third = bytes;
    return error;
}

MinimizeError MinimizeError::workspace_allocation(std::size_t points_per_complex,
                                                  std::size_t points, std::size_t bytes) {
    MinimizeError error{MinimizeErrorKind::WorkspaceAllocation};
    error.first = points_per_complex;
    error.second = points;
    error.third = bytes;
    return error;
}

// The switch has no default, so a compiler that warns about unhandled enumerators can point out a
// new kind without a case.
std::string MinimizeError::message() const {
    switch (kind) {
        case MinimizeErrorKind::EmptyBounds:
            return "at least one parameter is required";
        case MinimizeErrorKind::BoundsLengthMismatch:
            return "lower and upper bounds must have the same length, got " +
                   format_count(first) + " and " + format_count(second);
        case MinimizeErrorKind::InitialPointLength:
            return "initial point has length " + format_count(first) + ", expected " +
                   format_count(second);
        case MinimizeErrorKind::InvalidBounds:
            return "invalid bounds at index " + format_count(first) +
                   ": lower=" + format_plain(lower_value) + ", upper=" + format_plain(upper_value);
        case MinimizeErrorKind::InvalidConfig:
            // The std::string is needed: a literal and a `const char*` are two pointers, which `+`
            // cannot join.
            return std::string("invalid PLEXOR configuration: ") + config_text;
        case MinimizeErrorKind::NonFiniteObjective:
            return "objective returned a non-finite value: " + format_plain(lower_value);
        // The slots are printed out of order: simplex size (`first`), reachable positions
        // (`third`), then points per complex (`second`).
        case MinimizeErrorKind::SimplexOutOfReach:
            return "invalid PLEXOR configuration: simplex_size " + format_count(first) +
                   " exceeds the " + format_count(third) +
                   " positions that single-precision draws reach in a complex of " +
                   format_count(second) + " points; points_per_complex up to " +
                   format_count(kLargestComplexForEverySimplex) + " serves every simplex_size";
        case MinimizeErrorKind::PopulationAllocation:
            return "could not allocate the population of " + format_count(first) + " points of " +
                   format_count(second) + (second == 1 ? " parameter (" : " parameters (") +
                   format_bytes(third) + ")";
        case MinimizeErrorKind::WorkspaceAllocation:
            return "could not allocate the search's workspace for complexes of " +
                   format_count(first) + " points and a population of " + format_count(second) +
                   " points (" + format_bytes(third) + ")";
    }
    // Reached only when `kind` holds a value that is none of the enumerators.
    return "unknown minimisation error";
}

}  // namespace plexor
