/*
 * Drives the stepwise search by answering its requests with direct objective calls. The search
 * decides what to evaluate and when to stop; the loop here fetches a request, evaluates its point
 * or batch, tells the values back and asks again. Once a request is neither of these, the outcome
 * is taken and turned into a plain result or error.
 */
#include "core/algorithm/strict_fp.h"

#include "core/drivers/minimize.h"

#include <cmath>
#include <utility>

#include "core/drivers/serial_evolution.h"
#include "core/drivers/search_steps.h"

namespace plexor {

// The serial search driven on the calling thread: each point it asks for is
// evaluated at once, one call after another.
Result<MinimizeOutcome, MinimizeError> minimize(ObjectiveFn objective,
                                                const std::vector<double>& lower,
                                                const std::vector<double>& upper,
                                                const SearchOptions& options) {
    // An empty notice makes this the same search with nothing announced.
    return minimize_telling_batches(objective, lower, upper, options, BatchNotice());
}

Result<MinimizeOutcome, MinimizeError> minimize_telling_batches(ObjectiveFn objective,
                                                                const std::vector<double>& lower,
                                                                const std::vector<double>& upper,
                                                                const SearchOptions& options,
                                                                const BatchNotice& before_batch) {
    SearchSteps search(lower, upper, options, &SerialEvolution::make);
    const std::size_t n = lower.size();
    std::vector<double> values;
    for (;;) {
        const SearchRequest& request = search.next();
        if (request.kind == SearchRequest::Kind::evaluate_point) {
            search.tell_value(objective(request.point, n));
        } else if (request.kind == SearchRequest::Kind::evaluate_points) {
            // The test is needed because calling an empty std::function throws.
            if (before_batch) before_batch(*request.points);
            values.reserve(request.points->size());
            for (const std::vector<double>& x : *request.points) {
                values.push_back(objective(x.data(), n));
                // The non-finite value is stored before the break, so the search sees it as the
                // last one: if the third of five points gives NaN, three values are told.
                if (!std::isfinite(values.back())) break;
            }
            search.tell_values(values);
        } else {
            break;  // the serial search asks for no tasks
        }
    }
    Result<SteppedOutcome, MinimizeError> ended = search.take_outcome();
    if (!ended) return std::move(ended).error();
    SteppedOutcome& outcome = ended.value();
    // This test guards the dereference of the failure below, which is read only for a search that
    // did not complete.
    if (outcome.completed()) return std::move(outcome.outcome);
    // Only a non-finite value ends it early; the error carries the history.
    MinimizeError error = std::move(*outcome.failure);
    // The failure and the history are held separately in the outcome, so they are joined here.
    error.history = std::move(outcome.outcome.history);
    return error;
}

}  // namespace plexor
