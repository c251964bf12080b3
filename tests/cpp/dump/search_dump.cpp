// Runs a fixed table of complete searches and prints every outcome, history
// included, with doubles in hex and a digest of every objective call. Builds
// with different compilers and flags must print exactly the same text.
#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "core/drivers/minimize.h"
#include "core/algorithm/random.h"
#include "dump_support.h"

namespace {

using namespace dump;

// Uses 2 complexes; budget_in_loop and the failing calls at the end of main are worked out from
// that number.
SearchOptions base_options() {
    SearchOptions options;
    options.max_evaluations = 2500;
    options.kstop = 5;
    options.pcento = 0.01;
    options.seed = 1;
    options.complexes = 2;
    options.parameter_epsilon = 1e-3;
    return options;
}

// The digest line comes first, so that a search ending in an error still shows how many calls it
// made and with which points. The result holds either an error or an outcome, so the value is read
// only after the check.
void run(const std::string& name, const Formula& formula, const std::vector<double>& lower,
         const std::vector<double>& upper, const SearchOptions& options,
         std::size_t fail_at_call = 0, double failure = 0.0) {
    // The empty braces start the digest at its initial state, so each run's digest stands alone
    // and does not depend on the runs before it.
    DigestedObjective objective{formula, fail_at_call, failure, {}};
    auto result = plexor::minimize(plexor::ObjectiveFn(objective), lower, upper, options);
    print_case(name, objective.digest);
    if (!result) {
        std::printf("  error %s\n", result.error().message().c_str());
        return;
    }
    const plexor::MinimizeOutcome& outcome = result.value();
    print_outcome(plexor::termination_name(outcome.termination), outcome);
}

// Both digests of a seed draw from one generator: the 2000 gaussians continue where the 5000
// uniforms stop. Changing the first count therefore changes the gaussian digest too. The casts
// select the overload of add that digests the bits of a double.
void dump_generator_streams() {
    for (std::int32_t seed : {1, 0, -1, 12345, 2147483647, -2147483647 - 1}) {
        plexor::PortableRandom random(seed);
        Digest uniforms;
        for (int i = 0; i < 5000; ++i) uniforms.add(static_cast<double>(random.uniform()));
        Digest gaussians;
        for (int i = 0; i < 2000; ++i) gaussians.add(static_cast<double>(random.gaussian()));
        std::printf("generator %d uniform %016" PRIx64 " gaussian %016" PRIx64 "\n", seed,
                    uniforms.state, gaussians.state);
    }
}

}  // namespace

int main() {
    // Printed before the searches, so that a difference in the random numbers themselves shows up
    // ahead of the searches that draw on them.
    dump_generator_streams();

    const std::vector<Problem> problems = {
        {"sphere", sphere, -5.0, 5.0},
        {"rosenbrock", rosenbrock, -2.0, 2.0},
        {"rastrigin", rastrigin, -5.12, 5.12},
        {"steps", steps, -3.0, 3.0},
        {"signed_zero", signed_zero, -3.0, 2.5},
    };
    // Each entry overrides a few fields of a fresh base_options; the dimension is passed for those
    // that size a point or a budget by it. With 5 problems and 6 dimensions, the 11 entries give
    // 330 searches.
    const std::vector<Variant> variants = {
        {"defaults", [](SearchOptions&, std::size_t) {}},
        {"given_counts",
         [](SearchOptions& o, std::size_t) {
             o.complexes = 3;
             o.points_per_complex = 7;
             o.simplex_size = 4;
             o.evolution_steps = 3;
             o.min_complexes = 1;
         }},
        {"whole_complex_simplex",
         [](SearchOptions& o, std::size_t) {
             o.points_per_complex = 5;
             o.simplex_size = 5;
         }},
        {"shrinking_complexes",
         [](SearchOptions& o, std::size_t) {
             // Starts above the minimum, 4 against 2, to leave room for the number of complexes to
             // fall.
             o.complexes = 4;
             o.min_complexes = 2;
             o.seed = -7;
         }},
        {"include_initial",
         [](SearchOptions& o, std::size_t n) {
             // The flag and the point are set together here, while the next variant sets only the
             // point. The value 0.25 lies within the bounds of every problem in the table.
             o.include_initial = true;
             o.initial_point = std::vector<double>(n, 0.25);
             o.seed = 12345;
         }},
        {"initial_point_unused",
         [](SearchOptions& o, std::size_t n) { o.initial_point = std::vector<double>(n, 0.5); }},
        {"budget_in_initial_population", [](SearchOptions& o, std::size_t) { o.max_evaluations = 7; }},
        {"budget_in_loop",
         [](SearchOptions& o, std::size_t n) {
             // The factor 2 is the number of complexes in base_options. For n = 3 the budget is 2
             // * 7 + 13 = 27, which is 13 calls beyond 2 complexes of 2n + 1 points.
             o.max_evaluations = static_cast<std::int32_t>(2 * (2 * n + 1) + 13);
         }},
        {"no_objective_test",
         [](SearchOptions& o, std::size_t) {
             // No change is strictly below 0, so only the parameter test or the budget can end
             // these runs.
             o.pcento = 0.0;
             o.parameter_epsilon = 1e-6;
             o.seed = 0;
         }},
        {"short_window",
         [](SearchOptions& o, std::size_t) {
             // With kstop 1 each best value is compared with that of the loop just before, the
             // shortest window that still has something to compare.
             o.kstop = 1;
             o.pcento = 0.1;
             o.seed = 2147483647;
         }},
        {"wide_parameter_test",
         [](SearchOptions& o, std::size_t) {
             // An epsilon 50 times that of base_options lets the parameter test stop a run while
             // the population is still fairly wide.
             o.parameter_epsilon = 0.05;
             o.pcento = 0.0;
             o.complexes = 5;
             o.min_complexes = 1;
             o.seed = -2147483647 - 1;
         }},
    };
    const std::vector<std::size_t> dimensions = {1, 2, 3, 5, 8, 12};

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

    // Bounds whose width overflows, or whose squares do.
    for (std::size_t n : {1, 3}) {
        SearchOptions options = base_options();
        options.max_evaluations = 400;
        // The width 2e308 exceeds the largest double, about 1.8e308, and becomes infinite. The
        // formula stays finite even for infinite or NaN coordinates, so the objective itself
        // cannot stop the run.
        run("overflowing_width/" + std::to_string(n), squashed, std::vector<double>(n, -1e308),
            std::vector<double>(n, 1e308), options);
        // Here the width 2e200 is finite but a squared coordinate, up to 1e400, is not. The
        // formula scales by 1e-200 before squaring, so each coordinate inside the bounds adds at
        // most about 1.
        run("huge_bounds/" + std::to_string(n), scaled_sphere, std::vector<double>(n, -1e200),
            std::vector<double>(n, 1e200), options);
    }

    // Non-finite values in every phase of a run.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> lower(3, -1.0);
    const std::vector<double> upper(3, 1.0);
    // With 2 complexes of 2 * 3 + 1 = 7 points the initial population takes 14 calls, so call 5
    // falls inside it and call 40 after it.
    run("nan_in_initial_population", sphere, lower, upper, base_options(), 5, nan);
    run("minus_inf_in_loop", sphere, lower, upper, base_options(), 40, -inf);
    run("inf_at_first_call", sphere, lower, upper, base_options(), 1, inf);
    SearchOptions with_initial = base_options();
    with_initial.include_initial = true;
    with_initial.initial_point = std::vector<double>(3, 0.0);
    // Fails at call 1, so the case fits its name only while the initial point is evaluated before
    // the sampled ones.
    run("nan_at_initial_point", sphere, lower, upper, with_initial, 1, nan);
    return 0;
}
