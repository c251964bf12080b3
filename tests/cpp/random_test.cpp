/*
 * Pins the exact output of PortableRandom and checks the arithmetic and tables behind it. Known
 * seeds are compared float for float, since a difference in a single draw would change everything
 * computed from the sequence. The three generators' state steps and tabulated cycles are then
 * compared with the plain remainder (a * state + c) % m over every state, using templates that
 * return -1 on success and otherwise where the first mismatch lies.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "core/algorithm/random.h"

namespace {

using plexor::PortableRandom;

std::vector<float> first_uniforms(std::int32_t seed, int count) {
    PortableRandom random(seed);
    std::vector<float> values;
    for (int i = 0; i < count; ++i) values.push_back(random.uniform());
    return values;
}

TEST(PortableRandom, FirstUniformValuesOfKnownSeeds) {
    struct Case {
        std::int32_t seed;
        std::vector<float> expected;
    };
    const std::vector<Case> cases = {
        {1, {0.3900425f, 0.17114842f, 0.6423839f}},
        {0, {0.27427202f, 0.56906086f, 0.32530293f}},
        {12345, {0.14444818f, 0.54306966f, 0.5110078f}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(first_uniforms(c.seed, 3), c.expected) << "seed " << c.seed;
    }
}

TEST(PortableRandom, SeedAndItsNegationGiveOneSequence) {
    // 2147483647 is the largest seed whose negation also fits in 32 bits; the one seed without a
    // positive counterpart has its own test.
    for (std::int32_t seed : {1, 7, 12345, 2147483647}) {
        EXPECT_EQ(first_uniforms(seed, 200), first_uniforms(-seed, 200)) << "seed " << seed;
    }
}

TEST(PortableRandom, MostNegativeSeedInitialisesFromItsMagnitude) {
    // -(-2147483648) needs 64 bits; the state starts from 54773 + 2147483648.
    const std::vector<float> values = first_uniforms(-2147483647 - 1, 100);
    for (float u : values) {
        EXPECT_GE(u, 0.0f);
        EXPECT_LE(u, 1.0f);
    }
    EXPECT_EQ(values[0], 0.92267919f);
    // Clamping the magnitude to the largest 32-bit value would make these two sequences equal.
    EXPECT_NE(values, first_uniforms(2147483647, 100));
}

TEST(PortableRandom, GaussianServesTheSecondDeviateFromItsCache) {
    PortableRandom random(1);
    // The values fit the polar method. The uniforms 0.3900 and 0.1711 become -0.2199 and -0.6577,
    // whose squares sum to 0.4809; that is below 1, so the pair is accepted without further draws.
    // The common factor sqrt(-2 ln(0.4809) / 0.4809) = 1.7448 turns the second into -1.1475,
    // served first, and the first into -0.3837, kept for the next call.
    EXPECT_EQ(random.gaussian(), -1.1475273f);
    EXPECT_EQ(random.gaussian(), -0.3836966f);
    // Both deviates came from the first two uniform values alone.
    PortableRandom reference(1);
    reference.uniform();
    reference.uniform();
    EXPECT_EQ(random.uniform(), reference.uniform());
}

TEST(PortableRandom, TableValuesReachBothEndsOfTheUnitInterval) {
    EXPECT_EQ(PortableRandom::table_value(0, 0), 0.0f);
    EXPECT_GT(PortableRandom::table_value(0, 1), 0.0f);
    EXPECT_GT(PortableRandom::table_value(1, 0), 0.0f);
    // With the first state at its largest, 259199, the result turns from below 1 to exactly 1
    // between second states 133486 and 133487, and is still 1 at the largest second state, 134455.
    EXPECT_EQ(PortableRandom::table_value(259199, 133487), 1.0f);
    EXPECT_EQ(PortableRandom::table_value(259199, 134455), 1.0f);
    EXPECT_LT(PortableRandom::table_value(259199, 133486), 1.0f);
}

// The state step avoids a division; it must agree with the plain remainder for
// every state each generator can be in.
template <std::int64_t a, std::int64_t c, std::int64_t m>
std::int64_t first_state_stepped_wrongly() {
    for (std::int64_t state = 0; state < m; ++state) {
        if (plexor::next_lcg_state<a, c, m>(state) != (a * state + c) % m) return state;
    }
    return -1;
}

TEST(PortableRandom, StateStepsEqualPlainRemaindersForEveryState) {
    // The extra parentheses keep the preprocessor from splitting the macro's arguments at the
    // commas between the template arguments.
    EXPECT_EQ((first_state_stepped_wrongly<7141, 54773, 259200>()), -1);
    EXPECT_EQ((first_state_stepped_wrongly<8121, 28411, 134456>()), -1);
    EXPECT_EQ((first_state_stepped_wrongly<4561, 51349, 243000>()), -1);
}

// Walks each generator from state 0 with the plain remainder and checks that
// the tabulated cycle holds the same entries, wraps around to 0 after the
// last state, and finds every state at its place.
template <std::int64_t a, std::int64_t c, std::int64_t m, class EntryIsRight, class PlaceOf>
std::int64_t first_cycle_place_wrong(const EntryIsRight& entry_is_right, const PlaceOf& place_of) {
    std::int64_t state = 0;
    for (std::int64_t k = 0; k < m; ++k) {
        // Requiring place_of(state) to be k also proves that no state occurs twice, since a
        // repeated one would need two places. The walk therefore covers all m states.
        if (!entry_is_right(k, state) || place_of(state) != k) return k;
        state = (a * state + c) % m;
    }
    // m, which is no valid place, reports a cycle that fails to close.
    return state == 0 ? -1 : m;
}

TEST(PortableRandom, TabulatedCyclesFollowThePlainRemainder) {
    const plexor::LcgCycles& cycles = plexor::lcg_cycles();
    EXPECT_EQ((first_cycle_place_wrong<7141, 54773, 259200>(
                  [&](std::int64_t k, std::int64_t state) { return cycles.states1[k] == state; },
                  [&](std::int64_t state) { return cycles.place1(state); })),
              -1);
    EXPECT_EQ((first_cycle_place_wrong<8121, 28411, 134456>(
                  [&](std::int64_t k, std::int64_t state) { return cycles.states2[k] == state; },
                  [&](std::int64_t state) { return cycles.place2(state); })),
              -1);
    EXPECT_EQ((first_cycle_place_wrong<4561, 51349, 243000>(
                  [&](std::int64_t k, std::int64_t state) {
                      // This table holds slots from 0 to 96 instead of states: state 2505 gives
                      // 242985 / 243000 = 0 and state 2506 gives 243082 / 243000 = 1. Many states
                      // share a slot, so only place3 tells them apart.
                      return cycles.slots3[k] == (97 * state) / 243000;
                  },
                  [&](std::int64_t state) { return cycles.place3(state); })),
              -1);
}

TEST(PortableRandom, UniformReturnsExactlyOneInARealSequence) {
    // Seed 46169 serves 1.0 at its 46th draw: the interval is closed.
    PortableRandom random(46169);
    // An index computed as a uniform value times a count can therefore equal the count, and has to
    // be limited by whoever computes it.
    for (int i = 0; i < 45; ++i) EXPECT_LT(random.uniform(), 1.0f);
    EXPECT_EQ(random.uniform(), 1.0f);
}

}  // namespace
