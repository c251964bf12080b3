// The library's own work per evaluation in a polish: the local CMA-ES and
// the compass steps on a sphere whose evaluation costs next to nothing, so
// the time per call is the polish's own. `make -C bench/core local`.
#include <ctime>
#include <cstdio>
#include <vector>

#include "core/drivers/local_cmaes.h"
#include "core/drivers/polish.h"

namespace {

struct Sphere {
    double operator()(const double* x, std::size_t n) const {
        double sum = 0.0;
        for (std::size_t i = 0; i < n; ++i) sum += (x[i] - 0.3) * (x[i] - 0.3);
        return sum;
    }
};
Sphere sphere;

template <class Run>
double nanoseconds_per_call(Run run) {
    std::size_t calls = 0;
    // Processor time, not wall time: the machines it runs on are shared.
    const std::clock_t started = std::clock();
    for (int repeat = 0; repeat < 20; ++repeat) calls += run(repeat);
    const double took = static_cast<double>(std::clock() - started) / CLOCKS_PER_SEC * 1e9;
    return took / static_cast<double>(calls);
}

}  // namespace

int main() {
    std::printf("| n | local CMA-ES, ns per evaluation | compass, ns per evaluation |\n");
    std::printf("|---|---|---|\n");
    for (std::size_t n : {2u, 5u, 10u, 20u, 40u}) {
        const std::vector<double> lower(n, -5.0), upper(n, 5.0), start(n, 1.0);
        const double start_f = sphere(start.data(), n);
        const std::size_t budget = 2000 * (n + 1);
        const double cmaes = nanoseconds_per_call([&](int repeat) {
            return plexor::local_cmaes(plexor::ObjectiveFn(sphere), lower, upper, start, start_f,
                                       budget, plexor::local_cmaes_seed(repeat, 1))
                .value()
                .evaluations;
        });
        const double compass = nanoseconds_per_call([&](int) {
            return plexor::polish(plexor::ObjectiveFn(sphere), lower, upper, start, start_f, budget)
                .value()
                .evaluations;
        });
        std::printf("| %zu | %.0f | %.0f |\n", n, cmaes, compass);
    }
}
