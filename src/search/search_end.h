// How a search of plexor() ended, set where it happens: by the layer that
// stops it (a log that cannot be written, a replayed point that differs, a
// wholly non-finite initial population), by the cluster's dispatcher, or by
// the routine once the search has returned. The first cause stays.
#pragma once

namespace plexor {

enum class SearchEnd {
    running,
    completed,       // by the search's own stopping rules
    interrupted,     // by an interrupt, in fn or while waiting for the cluster
    failed,          // by fn: an error, or a value the search cannot use
    cluster_failed,  // by the cluster: a worker died, or it could not be reached
    log_refused,     // the evaluation log could not be written
    mismatch,        // a replayed point differs from the logged one
    all_nonfinite,   // every value of the initial population was non-finite
};

class SearchEndRecord {
public:
    void set(SearchEnd end) noexcept {
        if (end_ == SearchEnd::running) end_ = end;
    }
    SearchEnd get() const noexcept { return end_; }

private:
    SearchEnd end_ = SearchEnd::running;
};

// The name R reads: "completed", "interrupted", "failed", "cluster_failed",
// "log_refused", "mismatch" or "all_nonfinite".
const char* search_end_name(SearchEnd end) noexcept;

// The result's `termination` for a search that ended early: the failures
// of the log and of the cluster read as "failed".
const char* early_termination(SearchEnd end) noexcept;

}  // namespace plexor
