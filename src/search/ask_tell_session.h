// An ask-and-tell session: plexor()'s search (the same driver, restarts,
// stagnation and polish, through the same value transforms) run on a thread
// of its own, whose every evaluation is asked of the caller instead of fn
// (ask_tell_channel.h). Wherever the search knows several points at once (the
// initial population) they are asked together.
#pragma once

#include <cstddef>
#include <optional>
#include <thread>
#include <vector>

#include "core/algorithm/options.h"
#include "core/drivers/search_strategy.h"
#include "core/objective/batched_source.h"
#include "core/objective/nonfinite_as_worst.h"
#include "core/objective/objective.h"
#include "search/ask_tell_channel.h"
#include "search/search_arguments.h"

namespace plexor {

class AskTellSession {
public:
    // Starts the search; it asks for its first points at once.
    explicit AskTellSession(const SearchArguments& arguments);
    ~AskTellSession();
    AskTellSession(const AskTellSession&) = delete;
    AskTellSession& operator=(const AskTellSession&) = delete;

    AskTellChannel& channel() noexcept { return channel_; }
    std::size_t n() const noexcept { return lower_.size(); }

private:
    // fn's value as the search sees it: divided by fnscale, and a non-finite
    // one as the worst when asked to, as plexor()'s objective stack does.
    double value(const double* x, std::size_t n);
    void run() noexcept;

    std::vector<double> lower_;
    std::vector<double> upper_;
    SearchOptions options_;
    SearchStrategy strategy_;
    SearchDriverKind driver_;
    double fnscale_;
    AskTellChannel channel_;
    BatchedSource source_;
    StopFlag stop_;
    std::optional<NonFiniteAsWorst> as_worst_;
    std::thread search_;
};

}  // namespace plexor
