// One complex's evolution for one loop of the independent-complex search, as
// a self-contained task: it carries the complex, its stream and its budget,
// and returns the evolved complex with every evaluation it made. A task
// depends on nothing else of the search, so tasks can run in any order, on
// any thread or worker, and give the same results.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

#include "core/algorithm/cce.h"
#include "core/algorithm/minimize_error.h"
#include "core/objective/objective.h"
#include "core/algorithm/options.h"
#include "core/algorithm/population.h"

namespace plexor {

struct ComplexTask {
    std::size_t loop = 0;     // from 1
    std::size_t complex = 0;  // from 0
    std::int32_t stream_seed = 0;
    std::size_t budget = 0;  // the most objective calls the task may make
    Population points;       // the complex's members, sorted
    std::vector<double> normalized_std;  // of the loop's population statistics
};

struct ComplexTaskResult {
    std::size_t complex = 0;
    Population points;  // the evolved complex, sorted
    // Every objective call in the order made: the coordinates of call i are
    // evaluated_points[i * n .. i * n + n - 1] and its value evaluated_values[i].
    std::vector<double> evaluated_points;
    std::vector<double> evaluated_values;

    std::size_t evaluations() const noexcept { return evaluated_values.size(); }
    // A task stops at the first non-finite value, so only the last can be one.
    bool failed() const noexcept;
    // NonFiniteObjective with the value that stopped the task, as the serial
    // search reports it.
    std::optional<MinimizeError> failure() const;
};

// Runs up to `evolution_steps` competitive complex evolution steps on the
// task's complex alone, drawing from its own stream, while fewer than
// `budget` calls have been made. Stops at the first non-finite value; the
// points are then the complex as it was after the last completed step.
ComplexTaskResult evolve_complex(const ComplexTask& task, ObjectiveFn objective,
                                 const Config& config, const std::vector<double>& lower,
                                 const std::vector<double>& upper);
// The same, with the step's scratch storage from the caller: a runner that
// evolves task after task builds the workspace's position table once. The
// workspace carries nothing from one task into the next that the result
// could depend on.
ComplexTaskResult evolve_complex(const ComplexTask& task, ObjectiveFn objective,
                                 const Config& config, const std::vector<double>& lower,
                                 const std::vector<double>& upper, CceWorkspace& workspace);

// The most calls a task of this configuration can make: three per step.
std::size_t full_task_need(const Config& config) noexcept;

// Splits the `remaining` budget of a loop between its `complexes` complexes:
// the shares differ by at most one, the first `remaining mod complexes` taking
// the larger, and each is capped at what its task can use (`need`). The sum
// never exceeds `remaining`, and complex 0 gets at least one call whenever
// `remaining` is positive.
std::vector<std::size_t> split_loop_budget(std::size_t remaining, std::size_t complexes,
                                           std::size_t need);

}  // namespace plexor
