// How one evolution loop evolves the complexes: the one part in which the
// serial search and the independent-complex search differ. The loop skeleton
// (search_steps.h) does the rest: the initial population, the shuffle, the
// statistics, the history, the stopping tests and the reduction.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "core/algorithm/convergence.h"
#include "core/algorithm/minimize_error.h"
#include "core/algorithm/options.h"
#include "core/algorithm/population.h"
#include "core/drivers/complex_task.h"
#include "core/drivers/search_request.h"

namespace plexor {

// The search's state that a loop's evolution works on; the skeleton owns it.
struct LoopView {
    Population& population;  // sorted when the loop begins
    std::size_t complexes;
    std::size_t loop;  // from 1
    const ParameterStats& stats;
    std::size_t& evaluations;  // counted by the evolution as calls are answered
};

class LoopEvolution {
public:
    virtual ~LoopEvolution() = default;

    // The scratch made once before the first loop, so that none of it can
    // run short later; may throw std::bad_alloc. Its size is for the message.
    virtual void reserve(std::size_t n, std::size_t population) = 0;
    virtual std::size_t reserve_bytes(std::size_t n) const noexcept = 0;

    virtual void begin(const LoopView& loop) = 0;
    // The loop's next request, or false once its complexes are evolved.
    virtual bool next(SearchRequest& request) = 0;
    // The answer to the last request; a failure ends the search.
    virtual std::optional<MinimizeError> tell_value(double f) = 0;
    virtual std::optional<MinimizeError> tell_results(std::vector<ComplexTaskResult>& results) = 0;
};

}  // namespace plexor
