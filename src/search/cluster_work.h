// The jobs of the search of independent complexes, run on the workers of an
// R cluster through the dispatcher that plexor()'s R code made
// (R/parallel_jobs.R). Every value a worker computed passes through this
// process's objective stack, in the search's own order (the initial batch in
// population order, then each loop's complexes in complex order), so that
// the log, the kept evaluations, the best point and the failure report are
// those of a search that made every call here. A resumed search replays here
// only what the log holds: the logged points of a batch and the tasks of a
// loop whose every evaluation is logged. The rest, a task logged in part
// included, runs on the cluster as in the search that was never stopped,
// since the workers may be set up otherwise than this process. The warnings
// that fn raised on a worker are raised here as their evaluation passes, so
// that one that a handler turns into an error ends the search there, as in a
// search that made every call here. With a batch fn, a loop's complexes go
// to the workers a few to a job, and a worker evolves its job's complexes
// side by side, calling fn with one point of each.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include <Rinternals.h>

#include "core/drivers/complex_task.h"
#include "core/drivers/independent_search.h"
#include "plumbing/protection_registry.h"
#include "plumbing/r_callback.h"
#include "search/objective_stack.h"

namespace plexor {

// What went wrong on the cluster's side, for the search's answer.
struct ClusterFailure {
    bool dispatcher_stopped = false;  // a jump left the dispatcher
    bool from_worker = false;         // the failing evaluation was made on a worker
    Held condition;                   // the condition that left fn there
    Held unusable;                    // list(what fn returned there), if unusable
    // The failing call's first point (model scale), when a worker's job of
    // complexes side by side ended at it, for the master has not made it.
    std::vector<double> failed_x;
};

class ClusterWork {
public:
    // Every argument must outlive the object; `relay` may be null (no
    // warning is raised again here).
    ClusterWork(RCallback& dispatch, RCallback* relay, std::size_t workers, ObjectiveStack& stack,
                ClusterFailure& failure, bool side_by_side = false) noexcept
        : dispatch_(dispatch),
          relay_(relay),
          workers_(workers),
          stack_(stack),
          failure_(failure),
          side_by_side_(side_by_side) {}

    BatchValues evaluate(const std::vector<std::vector<double>>& points);
    TaskResults run_tasks(const std::vector<ComplexTask>& tasks, const Config& config,
                          const std::vector<double>& lower, const std::vector<double>& upper);

private:
    bool started(SEXP jobs);
    std::optional<Held> answered(std::size_t job);
    bool relayed(const std::vector<int>& warned, std::size_t evaluation);
    void keep_failure(double raw, SEXP condition, SEXP unusable);

    RCallback& dispatch_;
    RCallback* relay_;
    std::size_t workers_;
    ObjectiveStack& stack_;
    ClusterFailure& failure_;
    bool side_by_side_;
};

}  // namespace plexor
