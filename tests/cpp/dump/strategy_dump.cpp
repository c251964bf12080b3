// Runs a fixed table of searches under restarts, stagnation and the polish,
// in the serial and the independent-complex search, and prints every outcome
// and polish report with doubles in hex and a digest of every objective call.
// Builds with different compilers and flags must print exactly the same text.
#include <cstdio>
#include <string>
#include <vector>

#include "core/drivers/independent_search.h"
#include "core/drivers/minimize.h"
#include "core/drivers/search_strategy.h"
#include "dump_support.h"

namespace {

using namespace dump;

// Gives minimize_independent the return type that run_strategy takes from plexor::minimize. An
// error before the search and a failure during it both come back as the error, and only a search
// without either passes its outcome on.
plexor::Result<plexor::MinimizeOutcome, plexor::MinimizeError> independent(
    plexor::ObjectiveFn objective, const std::vector<double>& lower,
    const std::vector<double>& upper, const SearchOptions& options) {
    auto ended = plexor::minimize_independent(objective, lower, upper, options);
    if (!ended) return std::move(ended).error();
    // The outcome that accompanies a failure is dropped here, because the return type holds either
    // an outcome or an error.
    if (ended.value().failure) return *ended.value().failure;
    return std::move(ended.value().outcome);
}

// The box has the same low and high in each of the n coordinates. The parallel flag picks only
// which search is handed to run_strategy, so a serial case and its independent twin share every
// option.
void run(const std::string& name, const Formula& formula, double low, double high,
         std::size_t n, const plexor::SearchStrategy& strategy, bool parallel) {
    const std::vector<double> lower(n, low), upper(n, high);
    SearchOptions options;
    options.max_evaluations = 6000;
    options.kstop = 5;
    options.seed = 3;
    options.complexes = 3;
    options.parameter_epsilon = 1e-3;
    // The objective gathers its digest over the calls, so each case needs a fresh one, and it must
    // outlive the search because the digest is read afterwards.
    DigestedObjective objective{formula, 0, 0.0, {}};
    auto result = plexor::run_strategy(plexor::ObjectiveFn(objective), lower, upper, options,
                                       strategy, parallel ? independent : plexor::minimize);
    // Printed before the result is checked, so a case that ends in an error still shows the digest
    // of the calls made.
    print_case(name, objective.digest);
    if (!result) {
        std::printf("  error %s\n", result.error().message().c_str());
        return;
    }
    const plexor::StrategyOutcome& ended = result.value();
    std::printf("  restarts %zu\n", ended.restarts);
    // The polish line appears only for outcomes that carry a report. Its two values go through hex
    // so that a difference in the last bit shows in the text.
    if (ended.polish) {
        std::printf("  polish %zu %zu %s %s\n", ended.polish->polishes, ended.polish->evaluations,
                    hex(ended.polish->value_before).c_str(),
                    hex(ended.polish->value_after).c_str());
    }
    print_outcome(plexor::termination_name(ended.outcome.termination), ended.outcome);
}

}  // namespace

int main() {
    const std::vector<Problem> problems = {
        {"rastrigin", rastrigin, -3.0, 7.0},
        {"rosenbrock", rosenbrock, -2.0, 2.0},
        {"steps", steps, -3.0, 3.0},
    };
    struct Setting {
        const char* name;
        plexor::SearchStrategy strategy;
    };
    // Sets three fields and leaves the others at their defaults, which is why local_cmaes adds its
    // scale, method and schedule afterwards.
    const auto strategy = [](std::size_t restarts, double stagnation, plexor::PolishWhen when) {
        plexor::SearchStrategy s;
        s.restarts = restarts;
        s.stagnation = stagnation;
        s.polish = when;
        return s;
    };
    // The local CMA-ES polish, with the spread rule and alternating restarts.
    plexor::SearchStrategy local_cmaes =
        strategy(plexor::kUnboundedRestarts, 1e-4, plexor::PolishWhen::both);
    local_cmaes.stagnation_scale = plexor::StagnationScale::spread;
    local_cmaes.polish_method = plexor::PolishMethod::cmaes_compass;
    local_cmaes.restart_schedule = plexor::RestartSchedule::alternating;
    const std::vector<Setting> settings = {
        {"polish_end", strategy(0, 0.0, plexor::PolishWhen::end)},
        {"restarts_stagnation", strategy(plexor::kUnboundedRestarts, 1e-4, plexor::PolishWhen::none)},
        {"restarts_each", strategy(plexor::kUnboundedRestarts, 1e-4, plexor::PolishWhen::each)},
        {"restarts_both", strategy(plexor::kUnboundedRestarts, 1e-4, plexor::PolishWhen::both)},
        {"local_cmaes", local_cmaes},
    };
    // Three problems, two sizes, five settings and two searches give 60 cases, with names such as
    // rastrigin/2/polish_end/serial. The nesting fixes the order of the output, so changing it
    // changes the text being compared.
    for (const Problem& problem : problems) {
        for (std::size_t n : {2u, 5u}) {
            for (const Setting& setting : settings) {
                for (bool parallel : {false, true}) {
                    run(std::string(problem.name) + "/" + std::to_string(n) + "/" + setting.name +
                            (parallel ? "/independent" : "/serial"),
                        problem.formula, problem.low, problem.high, n, setting.strategy, parallel);
                }
            }
        }
    }
    // Enough parameters for the local CMA-ES's eigen decomposition to take
    // many rotations.
    run("rosenbrock/12/local_cmaes/serial", rosenbrock, -2.0, 2.0, 12, local_cmaes, false);
}
