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

#include "core/drivers/independent_search.h"
#include "core/algorithm/stream_seed.h"
#include "dump_support.h"

namespace {

using namespace dump;

// Every run in the table starts from a fresh copy of these options, so a variant states only what
// it changes.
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

// Prints the call count and digest before looking at the result, so a rejected or failed search
// still leaves a comparable line. A fail_at_call of 0 never triggers, since calls are counted from
// 1.
void run(const std::string& name, const Formula& formula, const std::vector<double>& lower,
         const std::vector<double>& upper, const SearchOptions& options,
         std::size_t fail_at_call = 0, double failure = 0.0) {
    // Holds the formula by reference, so the formula must outlive the search. The digest is read
    // from this object afterwards, which works only if the search calls this very object and not a
    // copy.
    DigestedObjective objective{formula, fail_at_call, failure, {}};
    auto result =
        plexor::minimize_independent(plexor::ObjectiveFn(objective), lower, upper, options);
    print_case(name, objective.digest);
    if (!result) {
        std::printf("  error %s\n", result.error().message().c_str());
        return;
    }
    const plexor::IndependentOutcome& ended = result.value();
    const plexor::MinimizeOutcome& outcome = ended.outcome;
    // A failure here does not replace the outcome: the message is printed first, then what the
    // search had reached.
    if (ended.failure) std::printf("  failed %s\n", ended.failure->message().c_str());
    // The termination is printed only for a completed search; otherwise a fixed word takes its
    // place.
    print_outcome(
        ended.completed() ? plexor::termination_name(outcome.termination) : "ended_early", outcome);
}

// Folds 6 * 50 * 8 = 2400 keys into one digest. The digest depends on order, so reordering the
// seeds or loops changes the printed value. The last seed is the smallest 32-bit integer, written
// as a subtraction because its magnitude does not fit a 32-bit int.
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

    // The first upper bound is raised by 1 below, so inside the bounds signed_zero sees at most
    // 3.5 and returns only -0, +0 or 1.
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
             // The simplex takes all 5 points of the complex, the upper end of its size.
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
             // The factor 3 repeats the number of complexes in base_options and must change with
             // it. For n = 2 the budget is 3 * 5 + 13 = 28.
             o.max_evaluations = static_cast<std::int32_t>(3 * (2 * n + 1) + 13);
         }},
        {"budget_only",
         [](SearchOptions& o, std::size_t) {
             // The objective change is never below 0, and the geometric range has a floor near
             // 1e-20, far above 1e-300, so only the budget can end these runs.
             o.pcento = 0.0;
             o.parameter_epsilon = 1e-300;
             o.max_evaluations = 1500;
             o.seed = 2147483647;
         }},
    };
    const std::vector<std::size_t> dimensions = {1, 2, 5, 8};

    // Runs 4 problems * 4 dimensions * 7 variants = 112 searches; their order is part of the text
    // compared.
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
    // By the count in budget_in_loop, the initial population takes 3 * (2 * 3 + 1) = 21 calls, so
    // call 5 falls inside it and calls 40 and 300 after it.
    run("nan_in_initial_batch", sphere, lower, upper, base_options(), 5, nan);
    run("minus_inf_in_loop", sphere, lower, upper, base_options(), 40, -inf);
    run("nan_in_later_loop", rosenbrock, lower, upper, base_options(), 300, nan);
    return 0;
}
