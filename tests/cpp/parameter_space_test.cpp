/*
 * Checks how ParameterSpace converts between the bounds a caller describes and the coordinates a
 * search moves in. Each test builds a space with make, which gives either a space or an error, so
 * ok() is asserted before value() or error() is read. The tests then compare the search bounds and
 * to_model with worked values for plain, fixed, log, logit and integer parameters, and finally go
 * through descriptions that make refuses.
 */
#include "core/objective/parameter_space.h"

#include <cmath>
#include <limits>
#include <vector>

#include <gtest/gtest.h>

namespace plexor {
namespace {

// NaN means "not fixed"; parameter() passes it unless a test gives a fixed value.
constexpr double free_value = std::numeric_limits<double>::quiet_NaN();

// The fixed value comes last here but third in ParameterDescription, so the two orders must not be
// mixed up when a member is added.
ParameterDescription parameter(double lower, double upper, ParameterScale scale = ParameterScale::linear,
                   bool integer = false, double fixed = free_value) {
    return ParameterDescription{lower, upper, fixed, scale, integer};
}

TEST(ParameterSpace, PlainBoundsAreTheIdentityDoubleForDouble) {
    auto space = ParameterSpace::make({parameter(-1.5, 2.0), parameter(0.1, 0.3)});
    ASSERT_TRUE(space.ok());
    EXPECT_TRUE(space.value().identity());
    EXPECT_EQ(space.value().search_lower(), (std::vector<double>{-1.5, 0.1}));
    EXPECT_EQ(space.value().search_upper(), (std::vector<double>{2.0, 0.3}));
}

TEST(ParameterSpace, FixedParametersLeaveTheSearchAndComeBackInTheModel) {
    auto made = ParameterSpace::make(
        {parameter(1, 1), parameter(0, 10), parameter(0, 10, ParameterScale::linear, false, 3.34)});
    ASSERT_TRUE(made.ok());
    const ParameterSpace& space = made.value();
    EXPECT_FALSE(space.identity());
    EXPECT_EQ(space.search_size(), 1u);
    // Equal bounds fix a parameter just as an explicit value does. Only the middle one is
    // searched, so 7.25 fills its slot and 1 and 3.34 are put back around it.
    EXPECT_EQ(space.to_model(std::vector<double>{7.25}), (std::vector<double>{1, 7.25, 3.34}));
}

TEST(ParameterSpace, LogAndLogitScalesStayInsideTheirBounds) {
    auto made = ParameterSpace::make(
        {parameter(1e-3, 1e3, ParameterScale::log), parameter(0.01, 0.99, ParameterScale::logit)});
    ASSERT_TRUE(made.ok());
    const ParameterSpace& space = made.value();
    EXPECT_DOUBLE_EQ(space.search_lower()[0], std::log(1e-3));
    EXPECT_DOUBLE_EQ(space.search_upper()[1], std::log(0.99 / 0.01));
    const std::vector<double> low = space.to_model(space.search_lower());
    const std::vector<double> high = space.to_model(space.search_upper());
    // Going through log and exp can round a bound to just outside itself, so the converted ends
    // are held against the original bounds.
    EXPECT_GE(low[0], 1e-3);
    EXPECT_LE(high[0], 1e3);
    EXPECT_GE(low[1], 0.01);
    EXPECT_LE(high[1], 0.99);
    // Search coordinate 0 gives exp(0) = 1 on the log scale and 1 / (1 + exp(0)) = 0.5 on the
    // logit scale.
    const std::vector<double> middle = space.to_model(std::vector<double>{0.0, 0.0});
    EXPECT_EQ(middle[0], 1.0);
    EXPECT_EQ(middle[1], 0.5);
    // Doubles near 0.02 lie about 3.5e-18 apart, so the round trip may be off by two of them at
    // most.
    EXPECT_NEAR(space.to_model(space.to_search({0.02, 0.3}))[0], 0.02, 1e-17);
}

TEST(ParameterSpace, IntegersAreWholeNumbersEquallyLikelyAtTheEnds) {
    auto made = ParameterSpace::make({parameter(0.2, 4.7, ParameterScale::linear, true)});
    ASSERT_TRUE(made.ok());
    const ParameterSpace& space = made.value();
    // The whole numbers within [0.2, 4.7] are 1 to 4. Half a unit is added on each side, so each
    // of them owns an interval of width 1.
    EXPECT_EQ(space.search_lower()[0], 0.5);
    EXPECT_EQ(space.search_upper()[0], 4.5);
    EXPECT_EQ(space.to_model(std::vector<double>{0.5})[0], 1.0);
    // Rounding 4.5 upwards, as 0.5 is rounded to 1, would give 5, which is above the bound; the
    // upper end has to come back as 4.
    EXPECT_EQ(space.to_model(std::vector<double>{4.5})[0], 4.0);
    EXPECT_EQ(space.to_model(std::vector<double>{2.49})[0], 2.0);
}

TEST(ParameterSpace, RefusalsNameTheParameterAndTheRule) {
    struct Case {
        std::vector<ParameterDescription> parameters;
        std::size_t index;
        const char* rule;
    };
    // The index is the position of the offending parameter. For all_fixed no single one is at
    // fault, and the index is the number of parameters, here 2.
    const Case cases[] = {
        {{parameter(0, 1), parameter(2, 1)}, 1, "lower_above_upper"},
        {{parameter(0, std::numeric_limits<double>::infinity())}, 0, "bounds_not_finite"},
        {{parameter(0, 1, ParameterScale::linear, false, 2)}, 0, "fixed_outside_bounds"},
        {{parameter(0, 1, ParameterScale::log)}, 0, "log_bounds_not_positive"},
        {{parameter(0, 1, ParameterScale::logit)}, 0, "logit_bounds_outside_unit"},
        {{parameter(0.1, 0.9, ParameterScale::logit, true)}, 0, "integer_logit"},
        {{parameter(0.2, 0.8, ParameterScale::linear, true)}, 0, "integer_no_whole_number"},
        {{parameter(1, 1), parameter(2, 2)}, 2, "all_fixed"},
    };
    for (const Case& c : cases) {
        auto made = ParameterSpace::make(c.parameters);
        ASSERT_FALSE(made.ok()) << c.rule;
        EXPECT_EQ(made.error().index, c.index) << c.rule;
        EXPECT_EQ(made.error().rule, c.rule);
    }
}

}  // namespace
}  // namespace plexor
