#include "core/algorithm/strict_fp.h"

#include "search/ask_tell_session.h"

#include <algorithm>
#include <exception>
#include <limits>

#include "core/algorithm/population.h"
#include "core/drivers/batched_search.h"

namespace plexor {

namespace {

std::size_t initial_evaluations(const DecodedArguments& minimize) {
    auto config = resolve_config(minimize.options, minimize.lower, minimize.upper);
    if (!config) return 0;
    return std::min(population_size(config.value()), config.value().max_evaluations);
}

}  // namespace

AskTellSession::AskTellSession(const SearchArguments& arguments)
    : lower_(arguments.search.minimize.lower),
      upper_(arguments.search.minimize.upper),
      options_(arguments.search.minimize.options),
      strategy_(arguments.strategy),
      driver_(arguments.driver),
      fnscale_(arguments.search.call.fnscale),
      source_(channel_) {
    if (arguments.search.call.nonfinite_worst)
        as_worst_.emplace(stop_, initial_evaluations(arguments.search.minimize));
    search_ = std::thread([this] { run(); });
    channel_.wait_for_search();
}

AskTellSession::~AskTellSession() {
    channel_.close();
    if (search_.joinable()) search_.join();
}

double AskTellSession::value(const double* x, std::size_t n) {
    constexpr double stop = std::numeric_limits<double>::quiet_NaN();
    if (stop_.requested) return stop;
    const double raw = source_(x, n);
    if (channel_.closing()) {
        stop_.requested = true;
        return stop;
    }
    double f = raw / fnscale_;
    if (as_worst_) f = (*as_worst_)(f);
    return f;
}

void AskTellSession::run() noexcept {
    try {
        auto call = [this](const double* x, std::size_t n) { return value(x, n); };
        const ObjectiveFn objective(call);
        SearchDriver driver = [this](ObjectiveFn fn, const std::vector<double>& lower,
                                     const std::vector<double>& upper,
                                     const SearchOptions& options) {
            if (driver_ == SearchDriverKind::independent)
                return minimize_independent_batched(fn, source_, lower, upper, options);
            return minimize_batched(fn, source_, lower, upper, options);
        };
        run_strategy(objective, lower_, upper_, options_, strategy_, driver);
        channel_.finish();
    } catch (const std::exception& fault) {
        channel_.finish(fault.what());
    } catch (...) {
        channel_.finish("the search failed");
    }
}

}  // namespace plexor
