/*
 * Steps several searches side by side by cutting each one's current request into jobs and putting
 * the answers back together. The constructor queues the first jobs; a caller takes them with
 * take_new_jobs, reads their input through point or task and hands the results to answer. The
 * answer that completes a request goes through tell to the search, and make_jobs then queues the
 * next request or stores the outcome. Once finished is true, take_outcome collects the results.
 * The pool takes no lock of its own, so callers on several threads must serialise their calls.
 */
#include "core/algorithm/strict_fp.h"

#include "core/drivers/search_pool.h"

#include <cmath>
#include <limits>
#include <stdexcept>
#include <utility>

#include "core/algorithm/population.h"
#include "core/algorithm/stream_seed.h"
#include "core/drivers/independent_evolution.h"

namespace plexor {

std::int32_t search_seed(std::int32_t seed, std::size_t search) noexcept {
    return stream_seed(seed, std::numeric_limits<std::size_t>::max(), search);
}

SearchOptions search_options(const SearchOptions& options, std::size_t search,
                             std::size_t searches) {
    SearchOptions given = options;
    // Returning here also keeps searches = 0 away from the division below.
    if (searches <= 1) return given;
    if (search > 0) {
        given.seed = search_seed(options.seed, search);
        given.include_initial = false;
        given.initial_point.reset();
    }
    // A budget that does not resolve is refused by each search as it is.
    if (options.max_evaluations > 0) {
        const auto budget = static_cast<std::size_t>(options.max_evaluations);
        // The remainder goes to the first searches so that the shares add up to the budget: 10
        // over 3 gives 4, 3 and 3.
        const std::size_t share = budget / searches + (search < budget % searches ? 1 : 0);
        given.max_evaluations = static_cast<std::int32_t>(share);
    }
    return given;
}

// One search of the pool, and its request in flight: the answers of its jobs
// are gathered here until all are in.
struct SearchPool::Member {
    Member(const std::vector<double>& lower, const std::vector<double>& upper,
           const SearchOptions& options)
        : steps(lower, upper, options, &IndependentEvolution::make) {}

    SearchSteps steps;
    std::size_t request = 0;  // its number, from 0
    std::size_t jobs = 0;     // its jobs
    std::size_t answered = 0;
    std::vector<std::vector<double>> values;          // a points request: per job
    std::vector<std::optional<ComplexTaskResult>> results;  // a tasks request: per task
    // Start index of each points job, ascending and parallel to values: answer finds a job's slot
    // here, and tell gets its length from the next entry.
    std::vector<std::size_t> first_of_job;
    // Once set, the search is over: later answers are dropped and stop passes it by.
    std::optional<Result<SteppedOutcome, MinimizeError>> outcome;
};

// A job carries at least one point, or the loop in make_jobs that steps by points_per_job_ would
// not advance.
SearchPool::SearchPool(const std::vector<double>& lower, const std::vector<double>& upper,
                       const SearchOptions& options, std::size_t searches,
                       std::size_t points_per_job)
    : points_per_job_(std::max<std::size_t>(1, points_per_job)) {
    if (searches == 0) throw std::logic_error("a pool runs at least one search");
    searches_.reserve(searches);
    for (std::size_t s = 0; s < searches; ++s)
        searches_.push_back(
            std::make_unique<Member>(lower, upper, search_options(options, s, searches)));
    for (std::size_t s = 0; s < searches; ++s) make_jobs(s);
}

// Defined here, where Member is complete, because the unique_ptr elements must be able to delete
// it.
SearchPool::~SearchPool() = default;

// Returns null for a search whose outcome is an error, so a caller must check before reading.
const Config* SearchPool::config(std::size_t search) const {
    const Member& member = *searches_.at(search);
    return member.outcome && !member.outcome->ok() ? nullptr : &member.steps.config();
}

// The search's current request as jobs; a finished search keeps its outcome.
void SearchPool::make_jobs(std::size_t search) {
    Member& member = *searches_[search];
    // point, task and tell call next again and count on getting this same request until its answer
    // is told.
    const SearchRequest& request = member.steps.next();
    member.jobs = 0;
    member.answered = 0;
    if (request.kind == SearchRequest::Kind::finished) {
        member.outcome.emplace(member.steps.take_outcome());
        return;
    }
    PoolJob job;
    job.search = search;
    job.request = member.request;
    if (request.kind == SearchRequest::Kind::evaluate_points) {
        const std::size_t count = request.points->size();
        member.values.clear();
        member.first_of_job.clear();
        // Ten points at four per job become [0, 4), [4, 8) and [8, 10), the last one short.
        for (std::size_t first = 0; first < count; first += points_per_job_) {
            job.id = next_id_++;
            job.task = false;
            job.first = first;
            job.last = std::min(count, first + points_per_job_);
            member.first_of_job.push_back(first);
            new_jobs_.push_back(job);
            ++member.jobs;
        }
        member.values.resize(member.jobs);
    } else if (request.kind == SearchRequest::Kind::run_tasks) {
        const std::size_t count = request.tasks->size();
        // Emptied slots let answer tell a first result from a repeated one.
        member.results.assign(count, std::nullopt);
        for (std::size_t k = 0; k < count; ++k) {
            job.id = next_id_++;
            job.task = true;
            job.first = k;
            job.last = k + 1;
            new_jobs_.push_back(job);
            ++member.jobs;
        }
    } else {
        throw std::logic_error("the searches of a pool ask for points or tasks");
    }
    outstanding_ += member.jobs;
}

std::vector<PoolJob> SearchPool::take_new_jobs() {
    std::vector<PoolJob> taken;
    // The swap leaves the queue empty, so a job is handed out once.
    taken.swap(new_jobs_);
    return taken;
}

// `i` counts from the job's first point: for the job [4, 8), i = 2 reads point 6 of the request.
const std::vector<double>& SearchPool::point(const PoolJob& job, std::size_t i) const {
    const SearchRequest& request = searches_.at(job.search)->steps.next();
    if (job.task || request.kind != SearchRequest::Kind::evaluate_points)
        throw std::logic_error("a points job of the search's request");
    return request.points->at(job.first + i);
}

const ComplexTask& SearchPool::task(const PoolJob& job) const {
    const SearchRequest& request = searches_.at(job.search)->steps.next();
    if (!job.task || request.kind != SearchRequest::Kind::run_tasks)
        throw std::logic_error("a task job of the search's request");
    return request.tasks->at(job.first);
}

void SearchPool::answer(const PoolJob& job, PoolAnswer answer) {
    Member& member = *searches_.at(job.search);
    // Returns before any counter changes, since stop has already taken its unanswered jobs out of
    // outstanding_.
    if (member.outcome || job.request != member.request) return;  // stopped, or stale
    if (job.task) {
        if (!answer.result || member.results.at(job.first))
            throw std::logic_error("a task job is answered once, by its result");
        member.results[job.first] = std::move(answer.result);
    } else {
        // The lookup by at throws std::out_of_range when no job starts at job.first, instead of
        // running off the end.
        std::size_t index = 0;
        while (member.first_of_job.at(index) != job.first) ++index;
        member.values[index] = std::move(answer.values);
    }
    ++member.answered;
    --outstanding_;
    // Both counters are settled first, because tell leads to make_jobs, which resets answered and
    // adds the next request's jobs.
    if (member.answered == member.jobs) tell(job.search);
}

// The whole request's answer in the search's own order, cut at the first
// non-finite value or failed task, as a search run alone would read it.
void SearchPool::tell(std::size_t search) {
    Member& member = *searches_[search];
    if (member.steps.next().kind == SearchRequest::Kind::evaluate_points) {
        std::vector<double> values;
        for (std::size_t j = 0; j < member.values.size(); ++j) {
            const std::vector<double>& part = member.values[j];
            bool ended = false;
            for (double f : part) {
                values.push_back(f);
                if (!std::isfinite(f)) {
                    ended = true;
                    break;
                }
            }
            // Later parts are dropped although they were answered: {1, 2}, {NaN}, {5, 6} are told
            // as 1, 2, NaN, whichever came in first. Leaving here also exempts the part that ended
            // early from the length check below.
            if (ended) break;
            const std::size_t first = member.first_of_job[j];
            const std::size_t last = j + 1 < member.first_of_job.size()
                                         ? member.first_of_job[j + 1]
                                         : member.steps.next().points->size();
            if (part.size() != last - first)
                throw std::logic_error("a points job answers each point, or ends at a non-finite value");
        }
        member.steps.tell_values(values);
    } else {
        std::vector<ComplexTaskResult> results;
        for (std::optional<ComplexTaskResult>& result : member.results) {
            // Every slot is filled by now, because tell runs only when answered has reached jobs.
            results.push_back(std::move(*result));
            if (results.back().failed()) break;
        }
        member.steps.tell_results(results);
    }
    // Must rise before make_jobs copies it into the new jobs, so that answers to the old request
    // no longer match.
    ++member.request;
    make_jobs(search);
}

void SearchPool::stop() {
    for (std::unique_ptr<Member>& member : searches_) {
        if (member->outcome) continue;
        // Finished searches have no jobs out, so after this loop outstanding_ counts none.
        outstanding_ -= member->jobs - member->answered;
        member->steps.stop();
        member->outcome.emplace(member->steps.take_outcome());
    }
    new_jobs_.clear();
}

bool SearchPool::finished() const noexcept {
    for (const std::unique_ptr<Member>& member : searches_)
        if (!member->outcome) return false;
    return true;
}

// Moves the outcomes out of the members, so they can be collected only once.
PoolOutcome SearchPool::take_outcome() {
    if (!finished()) throw std::logic_error("every search of the pool has finished");
    PoolOutcome pool;
    for (std::size_t s = 0; s < searches_.size(); ++s) {
        Result<SteppedOutcome, MinimizeError>& ended = *searches_[s]->outcome;
        // pool.best is below s, so it names a result already moved into pool.searches, while the
        // current one is compared before its own move.
        if (ended.ok() && ended.value().completed() &&
            (!pool.best || ranks_before(ended.value().outcome.best_f,
                                        pool.searches[*pool.best].value().outcome.best_f)))
            pool.best = s;
        pool.searches.push_back(std::move(ended));
    }
    return pool;
}

}  // namespace plexor
