// What a step-driven search asks of its caller next, and how it ended.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/algorithm/minimize_error.h"
#include "core/algorithm/outcome.h"
#include "core/drivers/complex_task.h"

namespace plexor {

struct SearchRequest {
    enum class Kind {
        evaluate_points,  // `points`, in their order; answered by their values
        evaluate_point,   // the n coordinates at `point`; answered by its value
        run_tasks,        // `tasks`; answered by their results in task order
        finished,         // nothing more: the search's outcome is ready
    };
    Kind kind = Kind::finished;
    const std::vector<std::vector<double>>* points = nullptr;
    const double* point = nullptr;
    const std::vector<ComplexTask>* tasks = nullptr;
};

// How a step-driven search ended.
struct SteppedOutcome {
    // A completed search reports here as the serial search does. A search
    // ended early reports its best point so far (`best_x` empty and `best_f`
    // NaN when no call succeeded), the calls counted up to its end, the loops
    // it completed and their history; its `termination` holds no reason.
    MinimizeOutcome outcome;
    // The non-finite value that ended the search.
    std::optional<MinimizeError> failure;
    // The caller ended it: a stop is an outcome of its own, never a value.
    bool stop_requested = false;

    bool completed() const noexcept { return !failure && !stop_requested; }
};

}  // namespace plexor
