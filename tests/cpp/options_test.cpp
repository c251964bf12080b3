/*
 * Checks how resolve_config turns SearchOptions and bounds into a Config, or refuses them with a
 * message. Each case starts from a fresh, valid Problem and changes it in place, so what it
 * changes is the sole cause of the result. The refusal and acceptance tables meet at the limits of
 * the ranges, and further tests cover the derived defaults and the text of the non-finite
 * objective error.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "core/algorithm/options.h"

namespace {

using plexor::Config;
using plexor::SearchOptions;

constexpr double inf = std::numeric_limits<double>::infinity();
const double nan_value = std::nan("");

// Sets just the fields that have to be given here. Sizes, evolution steps and min_complexes stay
// unset, so cases that leave them alone also exercise the derived defaults.
SearchOptions valid_options() {
    SearchOptions options;
    options.max_evaluations = 1000;
    options.kstop = 5;
    options.pcento = 0.01;
    options.seed = 1;
    options.complexes = 2;
    options.parameter_epsilon = 1e-3;
    return options;
}

// Two parameters on the unit square, which gives 5 points per complex and a simplex of 3 unless a
// case says otherwise.
struct Problem {
    std::vector<double> lower{0.0, 0.0};
    std::vector<double> upper{1.0, 1.0};
    SearchOptions options = valid_options();
};

// Folds both results into one string, so a table can compare a refusal and an unexpected
// acceptance in the same way.
std::string refusal(const Problem& problem) {
    auto result = plexor::resolve_config(problem.options, problem.lower, problem.upper);
    return result.ok() ? std::string("accepted") : result.error().message();
}

struct RefusalCase {
    const char* name;
    std::function<void(Problem&)> change;
    std::string expected;
};

// Carried by messages about options; those about bounds, lengths and the initial point come
// without it.
const std::string prefix = "invalid PLEXOR configuration: ";

// Cases with two faults fix the order of the checks: lengths, then emptiness, bounds, the initial
// point and finally the options. Moving a check in resolve_config changes which message a caller
// sees, and these cases notice it.
TEST(ResolveConfig, RefusesTheFirstFailingCheckWithItsMessage) {
    const RefusalCase cases[] = {
        {"both bounds empty", [](Problem& p) { p.lower = {}; p.upper = {}; },
         "at least one parameter is required"},
        {"length before emptiness", [](Problem& p) { p.lower = {}; p.upper = {1.0}; },
         "lower and upper bounds must have the same length, got 0 and 1"},
        {"equal bounds", [](Problem& p) { p.lower = {0, 1}; p.upper = {1, 1}; },
         "invalid bounds at index 1: lower=1, upper=1"},
        {"infinite bound", [](Problem& p) { p.lower = {0}; p.upper = {inf}; },
         "invalid bounds at index 0: lower=0, upper=inf"},
        {"NaN bound", [](Problem& p) { p.lower = {nan_value}; p.upper = {1}; },
         "invalid bounds at index 0: lower=NaN, upper=1"},
        {"reversed bounds", [](Problem& p) { p.lower = {0, 1e-7}; p.upper = {1, -0.0}; },
         "invalid bounds at index 1: lower=0.0000001, upper=-0"},
        {"initial point outside names the bounds",
         [](Problem& p) { p.upper = {1, 2.5}; p.options.initial_point = std::vector<double>{0.5, 3}; },
         "invalid bounds at index 1: lower=0, upper=2.5"},
        {"initial point NaN",
         [](Problem& p) { p.options.initial_point = std::vector<double>{nan_value, 0.5}; },
         "invalid bounds at index 0: lower=0, upper=1"},
        {"initial point length before options",
         [](Problem& p) {
             p.options.initial_point = std::vector<double>{0, 0, 0};
             // A second fault that would be refused by itself; the expected message shows that the
             // initial point is checked first.
             p.options.max_evaluations = 0;
         },
         "initial point has length 3, expected 2"},
        {"bad bounds before bad initial point",
         [](Problem& p) { p.lower = {0, 2}; p.options.initial_point = std::vector<double>{0}; },
         "invalid bounds at index 1: lower=2, upper=1"},
        {"max_evaluations before kstop",
         [](Problem& p) { p.options.max_evaluations = 0; p.options.kstop = 0; },
         prefix + "max_evaluations must be greater than zero"},
        {"negative max_evaluations", [](Problem& p) { p.options.max_evaluations = -5; },
         prefix + "max_evaluations must be greater than zero"},
        {"kstop 0", [](Problem& p) { p.options.kstop = 0; },
         prefix + "kstop must be in 1..=9 for Orvel Fortran compatibility"},
        {"kstop 10", [](Problem& p) { p.options.kstop = 10; },
         prefix + "kstop must be in 1..=9 for Orvel Fortran compatibility"},
        {"pcento NaN", [](Problem& p) { p.options.pcento = nan_value; },
         prefix + "pcento must be finite and non-negative"},
        {"pcento inf", [](Problem& p) { p.options.pcento = inf; },
         prefix + "pcento must be finite and non-negative"},
        {"pcento negative", [](Problem& p) { p.options.pcento = -1e-300; },
         prefix + "pcento must be finite and non-negative"},
        {"complexes 0", [](Problem& p) { p.options.complexes = 0; },
         prefix + "complexes must be greater than zero"},
        {"parameter_epsilon 0", [](Problem& p) { p.options.parameter_epsilon = 0.0; },
         prefix + "parameter_epsilon must be finite and positive"},
        {"parameter_epsilon inf", [](Problem& p) { p.options.parameter_epsilon = inf; },
         prefix + "parameter_epsilon must be finite and positive"},
        {"parameter_epsilon NaN", [](Problem& p) { p.options.parameter_epsilon = nan_value; },
         prefix + "parameter_epsilon must be finite and positive"},
        {"points_per_complex 1 before simplex_size",
         [](Problem& p) { p.options.points_per_complex = 1; p.options.simplex_size = 0; },
         prefix + "points_per_complex must be at least 2"},
        {"default simplex_size above points_per_complex",
         [](Problem& p) {
             // Ten parameters make the simplex default to 11 points, more than the 5 set below. A
             // derived default is thus held to the same range as a given value.
             p.lower.assign(10, 0.0);
             p.upper.assign(10, 1.0);
             p.options.points_per_complex = 5;
         },
         prefix + "simplex_size must be in 2..=points_per_complex"},
        {"simplex_size 1", [](Problem& p) { p.options.simplex_size = 1; },
         prefix + "simplex_size must be in 2..=points_per_complex"},
        {"evolution_steps 0", [](Problem& p) { p.options.evolution_steps = 0; },
         prefix + "evolution_steps must be greater than zero"},
        {"min_complexes above complexes", [](Problem& p) { p.options.min_complexes = 3; },
         prefix + "min_complexes must be in 1..=complexes"},
        {"min_complexes 0", [](Problem& p) { p.options.min_complexes = 0; },
         prefix + "min_complexes must be in 1..=complexes"},
        {"include_initial without a point", [](Problem& p) { p.options.include_initial = true; },
         prefix + "include_initial requires initial_point"},
        {"include_initial before the reach of draws",
         [](Problem& p) {
             // The sizes below are refused too when a point is supplied, so this case places the
             // include_initial check ahead of the one on draws.
             p.options.include_initial = true;
             p.options.points_per_complex = 10033;
             p.options.simplex_size = 10032;
         },
         prefix + "include_initial requires initial_point"},
        {"simplex_size beyond the positions that draws reach",
         [](Problem& p) {
             // Draws reach 10031 of the 10033 positions, so a simplex of 10032 distinct points
             // could never be filled. The sizes on either side, 10031 and 10033, are accepted in
             // the next test, the latter because the whole complex needs no draw.
             p.options.points_per_complex = 10033;
             p.options.simplex_size = 10032;
         },
         prefix + "simplex_size 10032 exceeds the 10031 positions that single-precision draws "
                  "reach in a complex of 10033 points; points_per_complex up to 10032 serves "
                  "every simplex_size"},
        {"default simplex_size beyond the positions that draws reach",
         [](Problem& p) {
             // No simplex_size is given: 99851 parameters make it default to 99852, one more than
             // the 99851 positions reached in a complex this large.
             p.options.points_per_complex = 100000;
             p.lower.assign(99851, 0.0);
             p.upper.assign(99851, 1.0);
         },
         prefix + "simplex_size 99852 exceeds the 99851 positions that single-precision draws "
                  "reach in a complex of 100000 points; points_per_complex up to 10032 serves "
                  "every simplex_size"},
    };
    for (const auto& c : cases) {
        // A new Problem for each case, since the change would otherwise carry over into the next
        // one.
        Problem problem;
        c.change(problem);
        EXPECT_EQ(refusal(problem), c.expected) << c.name;
    }
}

// The counterpart of the refusals: values that sit exactly on a limit, such as kstop 1 and 9 or an
// initial point on both of its bounds, must pass. It guards against a strict comparison where an
// inclusive one is meant. Negative zero counts as non-negative for pcento, and the seed has no
// forbidden value among those tried, zero and the most negative one included.
TEST(ResolveConfig, AcceptsTheEdgesOfEveryRange) {
    const std::pair<const char*, std::function<void(Problem&)>> cases[] = {
        {"kstop 9", [](Problem& p) { p.options.kstop = 9; }},
        {"kstop 1", [](Problem& p) { p.options.kstop = 1; }},
        {"pcento 0", [](Problem& p) { p.options.pcento = 0.0; }},
        {"pcento -0", [](Problem& p) { p.options.pcento = -0.0; }},
        {"smallest subnormal epsilon",
         [](Problem& p) { p.options.parameter_epsilon = std::numeric_limits<double>::denorm_min(); }},
        {"min_complexes equal to complexes", [](Problem& p) { p.options.min_complexes = 2; }},
        {"simplex_size equal to points_per_complex",
         [](Problem& p) { p.options.points_per_complex = 4; p.options.simplex_size = 4; }},
        {"simplex_size as large as the positions that draws reach",
         [](Problem& p) { p.options.points_per_complex = 10033; p.options.simplex_size = 10031; }},
        {"whole large complex, which draws nothing",
         [](Problem& p) { p.options.points_per_complex = 10033; p.options.simplex_size = 10033; }},
        {"every simplex_size short of the whole complex at the largest such complex",
         [](Problem& p) { p.options.points_per_complex = 10032; p.options.simplex_size = 10031; }},
        {"small simplex in the largest complex",
         [](Problem& p) { p.options.points_per_complex = 2147483647; p.options.simplex_size = 2; }},
        {"initial point on its bounds",
         [](Problem& p) { p.options.initial_point = std::vector<double>{0.0, 1.0}; }},
        {"seed 0", [](Problem& p) { p.options.seed = 0; }},
        {"most negative seed",
         [](Problem& p) { p.options.seed = std::numeric_limits<std::int32_t>::min(); }},
    };
    for (const auto& [name, change] : cases) {
        Problem problem;
        change(problem);
        // Comparing with the text of refusal, not a flag, makes a failure print the message of the
        // check that objected.
        EXPECT_EQ(refusal(problem), "accepted") << name;
    }
}

// For n = 3 parameters: 2n + 1 = 7 points per complex, n + 1 = 4 in the simplex, and as many
// evolution steps as points.
TEST(ResolveConfig, DefaultsFollowTheNumberOfParameters) {
    Problem problem;
    problem.lower.assign(3, -1.0);
    problem.upper.assign(3, 1.0);
    problem.options.complexes = 4;
    auto result = plexor::resolve_config(problem.options, problem.lower, problem.upper);
    ASSERT_TRUE(result.ok());
    const Config& config = result.value();
    EXPECT_EQ(config.points_per_complex, 7u);
    EXPECT_EQ(config.simplex_size, 4u);
    EXPECT_EQ(config.evolution_steps, 7u);
    // Defaults to the given number of complexes, so the population does not shrink unless the
    // caller asks for it.
    EXPECT_EQ(config.min_complexes, 4u);
    EXPECT_EQ(config.complexes, 4u);
    EXPECT_EQ(config.kstop, 5u);
    EXPECT_EQ(config.max_evaluations, 1000u);
}

// Steps follow the points actually in use, 9, and not the 5 that two parameters would give. The
// simplex still depends on the number of parameters alone, 2 + 1 = 3.
TEST(ResolveConfig, EvolutionStepsDefaultToTheGivenPointsPerComplex) {
    Problem problem;
    problem.options.points_per_complex = 9;
    auto result = plexor::resolve_config(problem.options, problem.lower, problem.upper);
    ASSERT_TRUE(result.ok());
    EXPECT_EQ(result.value().evolution_steps, 9u);
    EXPECT_EQ(result.value().simplex_size, 3u);
}

TEST(ResolveConfig, InitialPointIsCheckedEvenWhenNotIncluded) {
    Problem problem;
    problem.options.initial_point = std::vector<double>{0.5, 0.25};
    auto accepted = plexor::resolve_config(problem.options, problem.lower, problem.upper);
    ASSERT_TRUE(accepted.ok());
    // Supplying a point does not by itself add it to the population; that takes the flag.
    EXPECT_FALSE(accepted.value().include_initial);

    // 1.5 lies above the upper bound of 1, and the point is refused although the search would not
    // have used it. The message gives the index and the bounds, not the value.
    problem.options.initial_point = std::vector<double>{0.5, 1.5};
    EXPECT_EQ(refusal(problem), "invalid bounds at index 1: lower=0, upper=1");
}

// These are the same texts that a failed run reports, so callers matching on them depend on both
// places. Infinity keeps its sign in the message.
TEST(MinimizeErrorMessage, NonFiniteObjectiveUsesThePlainFormat) {
    using plexor::MinimizeError;
    EXPECT_EQ(MinimizeError::non_finite_objective(nan_value).message(),
              "objective returned a non-finite value: NaN");
    EXPECT_EQ(MinimizeError::non_finite_objective(-inf).message(),
              "objective returned a non-finite value: -inf");
    EXPECT_EQ(MinimizeError::non_finite_objective(inf).message(),
              "objective returned a non-finite value: inf");
}

}  // namespace
