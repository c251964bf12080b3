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

#include "core/drivers/minimize.h"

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
    double run_ns = 1e300;        // per evaluation, whole search; best round
    double objective_ns = 1e300;  // per evaluation, objective alone; best round
};

struct Row {
    const char* label;
    std::size_t value;
    std::size_t n;
    std::int32_t complexes;
    std::optional<std::int32_t> simplex_size;
    Measure measure;
};

// One timed search and one timed run of the objective alone, folded into the
// row's best times.
void measure_once(Row& row, std::int32_t budget) {
    plexor::SearchOptions options;
    options.max_evaluations = budget;
    options.kstop = 5;
    options.pcento = 0.0;  // run the whole budget
    options.seed = 1;
    options.complexes = row.complexes;
    options.parameter_epsilon = 1e-300;
    options.simplex_size = row.simplex_size;
    const std::vector<double> lower(row.n, -5.0);
    const std::vector<double> upper(row.n, 5.0);

    auto objective = [](const double* x, std::size_t size) { return sum_of_squares(x, size); };
    auto start = Clock::now();
    auto outcome = plexor::minimize(plexor::ObjectiveFn(objective), lower, upper, options);
    double elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    if (!outcome) {
        std::fprintf(stderr, "search failed: %s\n", outcome.error().message().c_str());
        std::exit(1);
    }
    Measure& m = row.measure;
    m.evaluations = outcome.value().evaluations;
    m.loops = outcome.value().loops;
    m.run_ns = std::min(m.run_ns, elapsed / static_cast<double>(m.evaluations));

    std::vector<double> x(row.n);
    for (std::size_t i = 0; i < row.n; ++i) x[i] = 0.001 * static_cast<double>(i);
    start = Clock::now();
    for (std::size_t call = 0; call < m.evaluations; ++call) {
        x[call % row.n] += 1e-9;
        sink = sum_of_squares(x.data(), row.n);
    }
    elapsed = std::chrono::duration<double, std::nano>(Clock::now() - start).count();
    m.objective_ns = std::min(m.objective_ns, elapsed / static_cast<double>(m.evaluations));
}

void print_row(const Row& row) {
    const Measure& m = row.measure;
    const char* label = row.label;
    const std::size_t value = row.value;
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
    // The default simplex has n + 1 points, and its centroid costs n per point,
    // so the default search costs about n^2 per step; with a fixed simplex
    // size the cost per step is linear in n.
    std::vector<Row> by_n, by_n_fixed_simplex, by_complexes;
    for (std::size_t n : {2, 10, 30, 100, 300}) {
        by_n.push_back({"n =", n, n, 2, std::nullopt, {}});
        by_n_fixed_simplex.push_back({"n =", n, n, 2, 5, {}});
    }
    for (std::int32_t c : {1, 2, 4, 8, 16, 32, 64})
        by_complexes.push_back({"c =", static_cast<std::size_t>(c), 10, c, std::nullopt, {}});

    // Rounds over all rows rather than repeats of one row: on a shared
    // machine a slow spell then costs one round of each row, and the best
    // round of every row still comes from a quiet moment.
    constexpr int kRounds = 7;
    for (int round = 0; round < kRounds; ++round) {
        for (std::vector<Row>* table : {&by_n, &by_n_fixed_simplex, &by_complexes})
            for (Row& row : *table) measure_once(row, 300000);
    }

    print_header("Parameters n (2 complexes, default counts: 2n+1 points, simplex n+1)");
    for (const Row& row : by_n) print_row(row);
    print_header("Parameters n with a simplex of 5 points (2 complexes of 2n+1 points)");
    for (const Row& row : by_n_fixed_simplex) print_row(row);
    print_header("Complexes c (n = 10)");
    for (const Row& row : by_complexes) print_row(row);
    return 0;
}
