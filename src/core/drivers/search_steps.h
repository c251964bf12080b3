// One search as steps that its caller drives: the search says what it needs
// next (points to evaluate, or complex tasks to run), the caller answers, and
// the search goes on, until it is finished. The loop skeleton is written once
// here, for every way of evolving a loop (loop_evolution.h): the serial
// search of `minimize` and the independent-complex search are this skeleton
// with their own evolution. Whoever drives it decides where and when the work
// runs; the outcome depends only on the answers.
//
// The skeleton, in its order: resolve the options; draw the initial points
// (with the search's generator, before any is evaluated) and ask for their
// values; sort, record loop 0 and apply the initial tests; then loop after
// loop: the evolution's requests, the shuffle, the statistics, the record,
// the end-of-loop tests, and the reduction of the complexes.
#pragma once

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "core/algorithm/convergence.h"
#include "core/algorithm/minimize_error.h"
#include "core/algorithm/options.h"
#include "core/algorithm/population.h"
#include "core/algorithm/random.h"
#include "core/algorithm/result.h"
#include "core/drivers/loop_evolution.h"
#include "core/drivers/search_request.h"

namespace plexor {

class SearchSteps {
public:
    // The evolution is made from the resolved configuration, the bounds and
    // the search's generator, all owned by the search and living as long as it.
    using EvolutionFactory = std::unique_ptr<LoopEvolution> (*)(const Config&,
                                                                const std::vector<double>& lower,
                                                                const std::vector<double>& upper,
                                                                PortableRandom& random);

    // The bounds must outlive the search.
    SearchSteps(const std::vector<double>& lower, const std::vector<double>& upper,
                const SearchOptions& options, EvolutionFactory make_evolution);
    SearchSteps(SearchSteps&&) = delete;  // the evolution refers to its members

    // What the search needs now; `finished` once it has ended.
    const SearchRequest& next() const noexcept { return request_; }

    // The answer to an `evaluate_points` request: a value per point, or fewer
    // ending at the first non-finite value.
    void tell_values(const std::vector<double>& values);
    // The answer to an `evaluate_point` request.
    void tell_value(double f);
    // The answer to a `run_tasks` request: a result per task in task order,
    // or fewer ending at the first failed task. Results are consumed.
    void tell_results(std::vector<ComplexTaskResult>& results);
    // Ends the search where it is; the work of the request in flight is
    // discarded, what came before is kept.
    void stop();

    bool finished() const noexcept { return request_.kind == SearchRequest::Kind::finished; }
    // Once finished: an error only for options that do not resolve or for
    // scratch that cannot be allocated, otherwise how the search ended.
    Result<SteppedOutcome, MinimizeError> take_outcome();

    // The resolved configuration; only when the options resolved.
    const Config& config() const { return *config_; }

private:
    void start_loops();
    void begin_loop();
    void advance();
    void end_loop();
    void end_early(std::optional<MinimizeError> failure);
    void complete(Termination termination);
    void fail(MinimizeError error);

    const std::vector<double>& lower_;
    const std::vector<double>& upper_;
    std::optional<Config> config_;
    std::optional<PortableRandom> random_;
    std::unique_ptr<LoopEvolution> evolution_;
    EvolutionFactory make_evolution_;
    LoopStop loop_stop_;

    SearchRequest request_;
    std::vector<std::vector<double>> drawn_;  // the initial points, until evaluated
    Population population_;
    std::size_t evaluations_ = 0;
    std::size_t complexes_ = 0;
    std::size_t loops_ = 0;
    ParameterStats stats_;
    ParameterStats next_stats_;
    StatsScratch stats_scratch_;
    SortBuffer sort_buffer_;
    std::vector<double> best_by_loop_;
    std::vector<LoopRecord> history_;
    bool evolving_ = false;

    std::optional<Result<SteppedOutcome, MinimizeError>> outcome_;
};

}  // namespace plexor
