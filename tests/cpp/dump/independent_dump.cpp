// Runs a fixed table of independent-complex searches and prints every
// outcome, history included, with doubles in hex and a digest of every
// objective call. Builds with different compilers and flags must print exactly
// the same text. Kept apart from the serial search table so that each table
// has its own recorded digest.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/independent_search.h"
#include "core/stream_seed.h"

namespace {

using plexor::SearchOptions;

// FNV-1a over the bit patterns of everything the core hands to the objective.
struct Digest {
    std::uint64_t state = 1469598103934665603ull;
    std::size_t calls = 0;
    void add(std::uint64_t bits) {
        for (int byte = 0; byte < 8; ++byte) {
            state ^= (bits >> (8 * byte)) & 0xffu;
            state *= 1099511628211ull;
        }
    }
    void add(double value) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        add(bits);
    }
};

using Formula = std::function<double(const double*, std::size_t)>;

double sphere(const double* x, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += x[i] * x[i];
    return sum;
}

double rosenbrock(const double* x, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double a = x[i + 1] - x[i] * x[i];
        const double b = 1.0 - x[i];
        sum += 100.0 * a * a + b * b;
    }
    return n == 1 ? (1.0 - x[0]) * (1.0 - x[0]) : sum;
}

// Plateaus: many equal values, so the order of ties, and with it the
// interleaving of the merged complexes, is exercised.
double steps(const double* x, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += std::floor(std::fabs(x[i]));
    return sum;
}

// Only signed zeros and small integers: totalOrder puts -0 before +0.
double signed_zero(const double* x, std::size_t n) {
    const double level = std::floor(std::fabs(x[0]) * 0.5);
    if (level == 0.0) return n > 1 && x[1] < 0.0 ? -0.0 : 0.0;
    return level;
}

struct Problem {
    const char* name;
    Formula formula;
    double low;
    double high;
};

struct Variant {
    const char* name;
    std::function<void(SearchOptions&, std::size_t n)> apply;
};

SearchOptions base_options() {
    SearchOptions options;
    options.max_evaluations = 2500;
    options.kstop = 5;
    options.pcento = 0.01;
    options.seed = 1;
    options.complexes = 3;
    options.parameter_epsilon = 1e-3;
    return options;
}

std::string hex(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

std::string hex_vector(const std::vector<double>& values) {
    std::string text;
    for (double value : values) text += " " + hex(value);
    return text;
}

void run(const std::string& name, const Formula& formula, const std::vector<double>& lower,
         const std::vector<double>& upper, const SearchOptions& options,
         std::size_t fail_at_call = 0, double failure = 0.0) {
    Digest digest;
    auto objective = [&](const double* x, std::size_t n) {
        ++digest.calls;
        for (std::size_t i = 0; i < n; ++i) digest.add(x[i]);
        if (digest.calls == fail_at_call) return failure;
        return formula(x, n);
    };
    auto result =
        plexor::minimize_independent(plexor::ObjectiveFn(objective), lower, upper, options);
    std::printf("case %s calls %zu digest %016" PRIx64 "\n", name.c_str(), digest.calls,
                digest.state);
    if (!result) {
        std::printf("  error %s\n", result.error().message().c_str());
        return;
    }
    const plexor::IndependentOutcome& ended = result.value();
    const plexor::MinimizeOutcome& outcome = ended.outcome;
    if (ended.failure) std::printf("  failed %s\n", ended.failure->message().c_str());
    std::printf("  %s evaluations %zu loops %zu best_f %s best_x%s\n",
                ended.completed() ? plexor::termination_name(outcome.termination) : "ended_early",
                outcome.evaluations, outcome.loops, hex(outcome.best_f).c_str(),
                hex_vector(outcome.best_x).c_str());
    for (const plexor::LoopRecord& record : outcome.history) {
        std::printf("  %zu %zu %zu %s %s %s%s\n", record.loop_index, record.evaluations,
                    record.complexes, hex(record.best_f).c_str(), hex(record.worst_f).c_str(),
                    hex(record.geometric_range).c_str(), hex_vector(record.best_x).c_str());
    }
}

void dump_stream_seeds() {
    Digest digest;
    for (std::int32_t seed : {1, 0, -1, 12345, 2147483647, -2147483647 - 1}) {
        for (std::size_t loop = 1; loop <= 50; ++loop) {
            for (std::size_t complex = 0; complex < 8; ++complex)
                digest.add(plexor::stream_key(seed, loop, complex));
        }
    }
    std::printf("stream keys %016" PRIx64 "\n", digest.state);
}

}  // namespace

int main() {
    dump_stream_seeds();

    const std::vector<Problem> problems = {
        {"sphere", sphere, -5.0, 5.0},
        {"rosenbrock", rosenbrock, -2.0, 2.0},
        {"steps", steps, -3.0, 3.0},
        {"signed_zero", signed_zero, -3.0, 2.5},
    };
    const std::vector<Variant> variants = {
        {"defaults", [](SearchOptions&, std::size_t) {}},
        {"given_counts",
         [](SearchOptions& o, std::size_t) {
             o.complexes = 4;
             o.points_per_complex = 7;
             o.simplex_size = 4;
             o.evolution_steps = 3;
             o.min_complexes = 1;
             o.seed = -7;
         }},
        {"whole_complex_simplex",
         [](SearchOptions& o, std::size_t) {
             o.points_per_complex = 5;
             o.simplex_size = 5;
         }},
        {"include_initial",
         [](SearchOptions& o, std::size_t n) {
             o.include_initial = true;
             o.initial_point = std::vector<double>(n, 0.25);
             o.seed = 12345;
         }},
        {"budget_in_initial_population", [](SearchOptions& o, std::size_t) { o.max_evaluations = 7; }},
        {"budget_in_loop",
         [](SearchOptions& o, std::size_t n) {
             o.max_evaluations = static_cast<std::int32_t>(3 * (2 * n + 1) + 13);
         }},
        {"budget_only",
         [](SearchOptions& o, std::size_t) {
             o.pcento = 0.0;
             o.parameter_epsilon = 1e-300;
             o.max_evaluations = 1500;
             o.seed = 2147483647;
         }},
    };
    const std::vector<std::size_t> dimensions = {1, 2, 5, 8};

    for (const Problem& problem : problems) {
        for (std::size_t n : dimensions) {
            std::vector<double> lower(n, problem.low);
            std::vector<double> upper(n, problem.high);
            upper[0] += 1.0;  // bounds of unequal widths
            for (const Variant& variant : variants) {
                SearchOptions options = base_options();
                variant.apply(options, n);
                run(std::string(problem.name) + "/" + std::to_string(n) + "/" + variant.name,
                    problem.formula, lower, upper, options);
            }
        }
    }

    // Non-finite values in the batch and in the loops: partial outcomes.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> lower(3, -1.0);
    const std::vector<double> upper(3, 1.0);
    run("nan_in_initial_batch", sphere, lower, upper, base_options(), 5, nan);
    run("minus_inf_in_loop", sphere, lower, upper, base_options(), 40, -inf);
    run("nan_in_later_loop", rosenbrock, lower, upper, base_options(), 300, nan);
    return 0;
}
