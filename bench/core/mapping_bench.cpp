// The mapping between the search's space and the model's parameters alone:
// ns per mapped point, by number of parameters, with one parameter fixed (the
// mapping with no transform), every parameter on the log scale, and every
// parameter an integer. Best of seven rounds. `make -C bench/core mapping`.
#include <chrono>
#include <cstdio>
#include <limits>
#include <vector>

#include "core/objective/parameter_space.h"

using namespace plexor;

namespace {

double ns_per_point(const ParameterSpace& space, std::size_t points) {
    // 1024 points drawn beforehand, visited in turn.
    const std::size_t m = space.search_size();
    std::vector<double> ys(1024 * m);
    for (std::size_t i = 0; i < 1024; ++i)
        for (std::size_t j = 0; j < m; ++j)
            ys[i * m + j] = space.search_lower()[j] +
                            (space.search_upper()[j] - space.search_lower()[j]) *
                                static_cast<double>((i * 7919 + j * 104729) % 1000) / 1000.0;
    std::vector<double> x(space.model_size());
    double best = std::numeric_limits<double>::max();
    for (int round = 0; round < 7; ++round) {
        double sink = 0.0;
        const auto start = std::chrono::steady_clock::now();
        for (std::size_t i = 0; i < points; ++i) {
            space.to_model(ys.data() + (i % 1024) * m, x.data());
            sink += x[i % x.size()];
        }
        const std::chrono::duration<double, std::nano> took = std::chrono::steady_clock::now() - start;
        if (sink == -1.0) std::puts("");  // keeps the work
        if (took.count() / static_cast<double>(points) < best) best = took.count() / static_cast<double>(points);
    }
    return best;
}

ParameterSpace make(std::size_t n, int kind) {
    std::vector<ParameterDescription> parameters(n);
    for (std::size_t k = 0; k < n; ++k) {
        parameters[k] = ParameterDescription{0.1, 5.0, std::numeric_limits<double>::quiet_NaN(),
                                 kind == 1 ? ParameterScale::log : ParameterScale::linear,
                                 kind == 2};
    }
    if (kind == 0) parameters.push_back(ParameterDescription{0.1, 0.1, std::numeric_limits<double>::quiet_NaN(),
                                                 ParameterScale::linear, false});
    return ParameterSpace::make(parameters).value();
}

}  // namespace

int main() {
    const std::size_t points = 200000;
    std::printf("ns per mapped point (best of 7 rounds of %zu points)\n\n", points);
    std::printf("%4s %12s %10s %10s\n", "n", "one_fixed", "all_log", "all_integer");
    for (std::size_t n : {2, 10, 30}) {
        // The identity mapping costs nothing: it is never called.
        std::printf("%4zu %12.1f %10.1f %10.1f\n", n, ns_per_point(make(n, 0), points),
                    ns_per_point(make(n, 1), points), ns_per_point(make(n, 2), points));
    }
    return 0;
}
