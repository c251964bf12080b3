// The parts of a search's cost per evaluation, for r_overhead.R: the objective
// bridge alone (the same R function, called as many times through
// ObjectiveBridge as the floor calls it through R_tryEval, with the same
// points), and the core alone (the same search with a C++ objective). Built
// from the package's own sources into a separate library; bench only.
#include <chrono>
#include <cstddef>
#include <vector>

#include <R.h>
#include <Rinternals.h>

#include "core/drivers/minimize.h"
#include "plumbing/objective_bridge.h"

namespace {

// The floor's points, so that the R function does the same work.
void fill(double* x, int n, int i) {
    for (int j = 0; j < n; ++j) x[j] = 0.001 * static_cast<double>((i + 7 * j) % 1000) - 0.5;
}

}  // namespace

extern "C" {

// A clock finer than proc.time's, in nanoseconds.
SEXP monotonic_ns() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return Rf_ScalarReal(static_cast<double>(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count()));
}

SEXP bridge_loop(SEXP fun, SEXP n_arg, SEXP count_arg) {
    const int n = Rf_asInteger(n_arg), count = Rf_asInteger(count_arg);
    double total = 0.0;
    bool built = false;
    try {
        plexor::ObjectiveBridge bridge(fun);
        built = true;
        const plexor::ObjectiveFn objective(bridge);
        std::vector<double> x(static_cast<std::size_t>(n));
        for (int i = 0; i < count; ++i) {
            fill(x.data(), n, i);
            total += objective(x.data(), x.size());
        }
    } catch (...) {
    }
    if (!built) Rf_error("could not make the objective bridge");
    return Rf_ScalarReal(total);
}

// The R search's shape with a C++ sum of squares; returns the evaluations.
SEXP core_search(SEXP n_arg, SEXP budget_arg, SEXP complexes_arg) {
    const std::size_t n = static_cast<std::size_t>(Rf_asInteger(n_arg));
    const int budget = Rf_asInteger(budget_arg), complexes = Rf_asInteger(complexes_arg);
    plexor::SearchOptions options;
    options.max_evaluations = budget;
    options.kstop = 5;
    options.pcento = 0.0;
    options.seed = 1;
    options.complexes = complexes;
    options.parameter_epsilon = 1e-300;
    const std::vector<double> lower(n, -5.0), upper(n, 5.0);
    auto objective = [](const double* x, std::size_t size) {
        double sum = 0.0;
        for (std::size_t i = 0; i < size; ++i) sum += x[i] * x[i];
        return sum;
    };
    int evaluations = -1;
    {
        auto outcome = plexor::minimize(plexor::ObjectiveFn(objective), lower, upper, options);
        if (outcome) evaluations = static_cast<int>(outcome.value().evaluations);
    }
    if (evaluations < 0) Rf_error("the core search failed");
    return Rf_ScalarInteger(evaluations);
}

}  // extern "C"
