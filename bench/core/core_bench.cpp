// Time the optimiser core spends per objective evaluation, with a cheap C++
// objective (sum of squares around 0.5, so that converged points stay normal
// numbers rather than subnormal ones, which are slow on every CPU), as the number of parameters and the number of
// complexes grow. The library's own time is the run time less the time of the
// objective calls themselves, measured separately at the same count.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <vector>

#include "core/minimize.h"

namespace {

using Clock = std::chrono::steady_clock;

double sum_of_squares(const double* x, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += (x[i] - 0.5) * (x[i] - 0.5);
    return sum;
}

// Keeps the compiler from dropping or hoisting the objective in the floor loop.
volatile double sink = 0.0;

struct Measure {
    std::size_t evaluations = 0;
    std::size_t loops = 0;
    double run_ns = 0.0;        // per evaluation, whole search
    double objective_ns = 0.0;  // per evaluation, objective alone
};

Measure measure(std::size_t n, std::int32_t complexes, std::int32_t budget,
                std::optional<std::int32_t> simplex_size = std::nullopt) {
    plexor::SearchOptions options;
    options.max_evaluations = budget;
    options.kstop = 5;
    options.pcento = 0.0;  // run the whole budget
    options.seed = 1;
    options.complexes = complexes;
    options.parameter_epsilon = 1e-300;
    options.simplex_size = simplex_size;
    const std::vector<double> lower(n, -5.0);
    const std::vector<double> upper(n, 5.0);

    Measure result;
    double best_run = 1e300;
    for (int repeat = 0; repeat < 5; ++repeat) {
        auto objective = [](const double* x, std::size_t size) { return sum_of_squares(x, size); };
        const auto start = Clock::now();
        auto outcome = plexor::minimize(plexor::ObjectiveFn(objective), lower, upper, options);
        const double elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        if (!outcome) {
            std::fprintf(stderr, "search failed: %s\n", outcome.error().message().c_str());
            std::exit(1);
        }
        result.evaluations = outcome.value().evaluations;
        result.loops = outcome.value().loops;
        best_run = std::min(best_run, elapsed);
    }
    result.run_ns = best_run / static_cast<double>(result.evaluations);

    std::vector<double> x(n);
    for (std::size_t i = 0; i < n; ++i) x[i] = 0.001 * static_cast<double>(i);
    double best_floor = 1e300;
    for (int repeat = 0; repeat < 5; ++repeat) {
        const auto start = Clock::now();
        for (std::size_t call = 0; call < result.evaluations; ++call) {
            x[call % n] += 1e-9;
            sink = sum_of_squares(x.data(), n);
        }
        const double elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
        best_floor = std::min(best_floor, elapsed);
    }
    result.objective_ns = best_floor / static_cast<double>(result.evaluations);
    return result;
}

void print_row(const char* label, std::size_t value, const Measure& m) {
    std::printf("| %-10s %5zu | %11zu | %6zu | %12.1f | %12.1f | %12.1f |\n", label, value,
                m.evaluations, m.loops, m.run_ns, m.objective_ns, m.run_ns - m.objective_ns);
}

void print_header(const char* title) {
    std::printf("\n%s\n", title);
    std::printf("| %-16s | %11s | %6s | %12s | %12s | %12s |\n", "", "evaluations", "loops",
                "run ns/eval", "objective ns", "library ns");
    std::printf("|------------------|-------------|--------|--------------|--------------|--------------|\n");
}

}  // namespace

int main() {
    print_header("Parameters n (2 complexes, default counts: 2n+1 points, simplex n+1)");
    for (std::size_t n : {2, 10, 30, 100, 300}) print_row("n =", n, measure(n, 2, 300000));

    // The default simplex has n + 1 points, and its centroid costs n per point,
    // so the default search costs about n^2 per step; with a fixed simplex
    // size the cost per step is linear in n.
    print_header("Parameters n with a simplex of 5 points (2 complexes of 2n+1 points)");
    for (std::size_t n : {2, 10, 30, 100, 300}) print_row("n =", n, measure(n, 2, 300000, 5));

    print_header("Complexes c (n = 10)");
    for (std::int32_t c : {1, 2, 4, 8, 16, 32, 64}) {
        print_row("c =", static_cast<std::size_t>(c), measure(10, c, 300000));
    }
    return 0;
}
