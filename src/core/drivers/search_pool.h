// Several independent-complex searches run as one calibration, their work in
// one queue: each search has its own seed and its own share of the budget,
// and asks, step by step, for its initial points and then for each loop's
// complex tasks. Every request is cut into jobs (a few points, or one task),
// and the jobs of all the searches wait in one queue, so that while one
// search waits for the slowest job of its loop, the workers run the jobs of
// the others. A search is told its answer as soon as all its jobs are in,
// whatever the order in which the jobs of the searches finish, and goes on
// alone: the outcome of each search, and so the calibration's, depends only
// on the seed, the options and fn's values, never on the number of workers
// or on timing.
//
// The rule for search s (from 0) of k, given the options (seed, budget B):
//   seed            = the seed for s = 0, else search_seed(seed, s)
//   max_evaluations = floor(B / k), plus one for the first B mod k searches
//   no initial point but for search 0
// and every other option as given. With k = 1 the pool runs the
// independent-complex search unchanged.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <vector>

#include "core/algorithm/minimize_error.h"
#include "core/algorithm/options.h"
#include "core/algorithm/result.h"
#include "core/drivers/complex_task.h"
#include "core/drivers/search_request.h"
#include "core/drivers/search_steps.h"

namespace plexor {

// The seed of search s >= 1 of a pool whose options give seed `seed`: the
// rule of stream_seed.h with the largest loop number, which no evolution
// loop and no restart uses, and complex s.
std::int32_t search_seed(std::int32_t seed, std::size_t search) noexcept;

// The options of search `search` of `searches` by the rule above.
SearchOptions search_options(const SearchOptions& options, std::size_t search,
                             std::size_t searches);

// One job of the queue: part of one request of one search.
struct PoolJob {
    std::size_t id = 0;      // from 0, in the order the jobs were made
    std::size_t search = 0;  // which search asked
    std::size_t request = 0; // that search's request number, from 0
    // A batch of initial points [first, last) of the request's points, or
    // one task (first = the task's index, last = first + 1).
    bool task = false;
    std::size_t first = 0;
    std::size_t last = 0;
};

// A job's answer: the values of its points (up to the first non-finite one),
// or its task's result.
struct PoolAnswer {
    std::vector<double> values;
    std::optional<ComplexTaskResult> result;
};

struct PoolOutcome {
    std::vector<Result<SteppedOutcome, MinimizeError>> searches;  // in search order
    // The search whose best value is the lowest (the first of equal ones)
    // among those that completed; none when none did.
    std::optional<std::size_t> best;
};

class SearchPool {
public:
    // `points_per_job`: how many initial points a job carries at most.
    SearchPool(const std::vector<double>& lower, const std::vector<double>& upper,
               const SearchOptions& options, std::size_t searches, std::size_t points_per_job);
    ~SearchPool();

    // The jobs made since the last call, in a fixed order (by search, then
    // by part); each must be answered once, in any order.
    std::vector<PoolJob> take_new_jobs();
    // The points of a points job, and the task of a task job.
    const std::vector<double>& point(const PoolJob& job, std::size_t i) const;
    const ComplexTask& task(const PoolJob& job) const;
    // Answers a job. A search whose request is then fully answered is told
    // its answer, and its next request becomes new jobs.
    void answer(const PoolJob& job, PoolAnswer answer);
    // Ends every search that has not finished; answers still out are then
    // ignored.
    void stop();

    bool finished() const noexcept;
    std::size_t searches() const noexcept { return searches_.size(); }
    std::size_t outstanding() const noexcept { return outstanding_; }
    const Config* config(std::size_t search) const;

    PoolOutcome take_outcome();

private:
    struct Member;
    void make_jobs(std::size_t search);
    void tell(std::size_t search);

    std::size_t points_per_job_;
    std::vector<std::unique_ptr<Member>> searches_;
    std::vector<PoolJob> new_jobs_;
    std::size_t next_id_ = 0;
    std::size_t outstanding_ = 0;
};

}  // namespace plexor
