// One competitive complex evolution step: pick a simplex from a complex with a
// bias toward its better points, and replace the simplex's worst point by its
// reflection, its contraction toward the centroid, or a random point around
// the simplex's best point.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "core/algorithm/minimize_error.h"
#include "core/objective/objective.h"
#include "core/algorithm/options.h"
#include "core/algorithm/population.h"
#include "core/algorithm/random.h"
#include "core/algorithm/result.h"
#include "core/algorithm/simplex_position.h"

namespace plexor {

// Scratch storage of the step, made once per search so that steps allocate
// nothing.
struct CceWorkspace {
    CceWorkspace() = default;
    CceWorkspace(std::size_t n, std::size_t points_per_complex);
    // The same, sharing `other`'s table of positions, made for the same
    // complex size, rather than building one.
    CceWorkspace(std::size_t n, std::size_t points_per_complex, const CceWorkspace& other);

    std::vector<std::size_t> positions;  // the simplex, ascending
    std::vector<std::uint32_t> marks;    // complexes over 64 points: taken when marked with the generation
    std::uint32_t mark_generation = 0;
    std::vector<const double*> members;  // coordinates of the simplex points but the worst
    PositionTable position_table;        // for complexes of up to 64 points
    std::vector<double> worst;
    std::vector<double> centroid;
    std::vector<double> step;  // centroid - worst
    std::vector<double> candidate;
};

// The memory of the workspace for n parameters and complexes of
// `points_per_complex` points.
std::size_t workspace_bytes(std::size_t n, std::size_t points_per_complex) noexcept;

// What stays fixed for every step of a search.
struct CceContext {
    ObjectiveFn objective;
    const Config& config;
    const std::vector<double>& lower;
    const std::vector<double>& upper;
    PortableRandom& random;
    CceWorkspace& workspace;
};

// What stays fixed for every step of a search that its caller drives.
struct CceStepContext {
    const Config& config;
    const std::vector<double>& lower;
    const std::vector<double>& upper;
    PortableRandom& random;
    CceWorkspace& workspace;
};

// One step as requests, so that the caller makes the objective's calls:
// start() puts the first candidate in `workspace.candidate`; the caller
// evaluates it and gives the value to tell(), which puts the next candidate
// there (evaluate), or ends the step (done, or failed on a non-finite value).
// Between start() and the end of the step, the population, the statistics
// and the context must stay as they are.
class CceStep {
public:
    enum class After { evaluate, done, failed };

    void start(Population& population, std::size_t complex, std::size_t complexes,
               const std::vector<double>& normalized_std, const CceStepContext& context);
    // `evaluations`: the calls made so far, this one included.
    After tell(double f, std::size_t evaluations);

private:
    enum class Phase { reflection, contraction, random_point };

    void accept(double f);

    Phase phase_ = Phase::reflection;
    Population* population_ = nullptr;
    std::size_t complex_ = 0;
    std::size_t complexes_ = 0;
    const std::vector<double>* normalized_std_ = nullptr;
    const CceStepContext* context_ = nullptr;
    double worst_f_ = 0.0;
    const double* focus_ = nullptr;  // the simplex's best point
};

// Fills `workspace.positions` with `simplex_size` distinct member positions of
// a complex of `points_per_complex`, in ascending order.
void select_simplex(PortableRandom& random, std::size_t points_per_complex,
                    std::size_t simplex_size, CceWorkspace& workspace);

// Fills `candidate` with a point drawn around `focus` with the population's
// spread, coordinate by coordinate, redrawing until it lies within the bounds.
void gaussian_point(PortableRandom& random, const double* focus,
                    const std::vector<double>& normalized_std, const std::vector<double>& lower,
                    const std::vector<double>& upper, std::vector<double>& candidate);

// Evolves complex `complex` of `complexes` in place and leaves it sorted.
// Calls the objective one to three times, never past the budget; returns the
// new evaluation count.
Result<std::size_t, MinimizeError> cce_step(Population& population, std::size_t complex,
                                            std::size_t complexes,
                                            const std::vector<double>& normalized_std,
                                            std::size_t evaluations, CceContext& context);

}  // namespace plexor
