// The core's own time per evaluation in the independent-complex search's
// loops, with the tasks run one after another (a one-point objective) and
// side by side (a batch objective, one point of each complex per round),
// with a cheap C++ objective and no R. Both runs make the same evaluations,
// so the difference is what running the tasks side by side costs the core:
// the points of every complex are touched in each round, so the population
// no longer stays in the nearest caches as one complex's does.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <vector>

#include "core/drivers/independent_search.h"
#include "core/drivers/side_by_side_tasks.h"

namespace {

// This process's CPU time in ns: on a shared machine other processes' work
// does not count.
double cpu_ns() {
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
}

double sum_of_squares(const double* x, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += (x[i] - 0.5) * (x[i] - 0.5);
    return sum;
}

plexor::SearchOptions options_for(std::int32_t complexes, std::int32_t budget) {
    plexor::SearchOptions options;
    options.max_evaluations = budget;
    options.kstop = 5;
    options.pcento = 0.0;  // run the whole budget
    options.seed = 1;
    options.complexes = complexes;
    options.min_complexes = complexes;
    options.parameter_epsilon = 1e-300;
    return options;
}

struct Run {
    double ns = 0.0;  // per evaluation
    std::size_t evaluations = 0;
    double best = 0.0;
};

Run one_after_another(std::size_t n, std::int32_t complexes, std::int32_t budget) {
    const std::vector<double> lower(n, -5.0), upper(n, 5.0);
    auto objective = [](const double* x, std::size_t size) { return sum_of_squares(x, size); };
    const double start = cpu_ns();
    auto outcome = plexor::as_minimize_result(plexor::minimize_independent(
        plexor::ObjectiveFn(objective), lower, upper, options_for(complexes, budget)));
    const double elapsed = cpu_ns() - start;
    if (!outcome) std::exit(1);
    const auto& value = outcome.value();
    return {elapsed / static_cast<double>(value.evaluations), value.evaluations, value.best_f};
}

Run side_by_side(std::size_t n, std::int32_t complexes, std::int32_t budget) {
    const std::vector<double> lower(n, -5.0), upper(n, 5.0);
    auto objective = [](const double* x, std::size_t size) { return sum_of_squares(x, size); };
    plexor::TaskWorkspaces workspaces;
    const plexor::RoundFetch fetch = [](const std::vector<plexor::TaskEvaluation>& round,
                                        std::size_t size, std::vector<double>& values) {
        for (std::size_t i = 0; i < round.size(); ++i) values[i] = sum_of_squares(round[i].x, size);
        return true;
    };
    const plexor::InSearchOrder in_order = [](const plexor::TaskEvaluation&, double f) { return f; };
    const double start = cpu_ns();
    auto outcome = plexor::as_minimize_result(plexor::minimize_independent(
        lower, upper, options_for(complexes, budget),
        [&](const std::vector<std::vector<double>>& points) {
            return plexor::evaluate_batch_in_process(points, plexor::ObjectiveFn(objective));
        },
        [&](const std::vector<plexor::ComplexTask>& tasks, const plexor::Config& config) {
            return plexor::run_tasks_side_by_side(tasks, config, lower, upper, fetch, in_order,
                                                  workspaces);
        }));
    const double elapsed = cpu_ns() - start;
    if (!outcome) std::exit(1);
    const auto& value = outcome.value();
    return {elapsed / static_cast<double>(value.evaluations), value.evaluations, value.best_f};
}

}  // namespace

int main(int argc, char** argv) {
    const std::int32_t budget = argc > 1 ? std::atoi(argv[1]) : 20000;
    constexpr int kRounds = 15;
    std::printf("Core time per evaluation in the independent-complex search (%d evaluations, "
                "C++ objective), CPU time, best of %d rounds\n\n", budget, kRounds);
    std::printf("| n | complexes | one after another ns | side by side ns | difference ns |\n");
    std::printf("|---|---|---|---|---|\n");
    for (std::size_t n : {2, 10, 30}) {
        for (std::int32_t complexes : {5, 10, 20, 50, 100}) {
            double alone = 1e300, batched = 1e300;
            for (int round = 0; round < kRounds; ++round) {
                const Run a = one_after_another(n, complexes, budget);
                const Run b = side_by_side(n, complexes, budget);
                // The same evaluations, or the comparison means nothing.
                if (a.evaluations != b.evaluations || a.best != b.best) {
                    std::fprintf(stderr, "the two runs differ\n");
                    return 1;
                }
                alone = std::min(alone, a.ns);
                batched = std::min(batched, b.ns);
            }
            std::printf("| %zu | %d | %.0f | %.0f | %.0f |\n", n, complexes, alone, batched,
                        batched - alone);
        }
    }
    return 0;
}
