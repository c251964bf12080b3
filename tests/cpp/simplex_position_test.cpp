/*
 * Checks a closed form and a table that map a uniform float in [0, 1] to a position against each
 * other, and the count of reachable positions against brute force. Floats are walked by bit
 * pattern, which for non-negative floats rises in the same order as the value.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <utility>

#include "core/algorithm/simplex_position.h"

namespace {

using plexor::PositionTable;
using plexor::TrapezoidalPosition;

float float_of_bits(std::uint32_t bits) {
    float u = 0.0f;
    std::memcpy(&u, &bits, sizeof u);
    return u;
}

constexpr std::uint32_t kBitsOfOne = 0x3F800000u;

TEST(PositionTable, AgreesWithTheClosedFormForEveryComplexSize) {
    std::mt19937 engine(20261216);
    std::uniform_int_distribution<std::uint32_t> any_bits(0, kBitsOfOne);
    for (std::size_t q = 2; q <= PositionTable::kLargestComplex; ++q) {
        const TrapezoidalPosition closed_form(q);
        const PositionTable table(q);
        ASSERT_EQ(table.points_per_complex(), q);
        // Where the closed form steps up, and the float just below.
        for (std::size_t k = 1; k <= q; ++k) {
            // Bisects for the smallest float whose position is at least k, which relies on
            // positions never falling as u grows. If no smaller float gets there, low ends at the
            // pattern of 1.
            std::uint32_t low = 0;
            std::uint32_t high = kBitsOfOne;
            while (low < high) {
                const std::uint32_t middle = low + (high - low) / 2;
                if (closed_form(float_of_bits(middle)) >= k) high = middle; else low = middle + 1;
            }
            for (std::uint32_t bits : {low - 1, low, low + 1}) {
                // For low = 0, low - 1 wraps to the largest unsigned value, so this drops it along
                // with patterns above 1.
                if (bits > kBitsOfOne) continue;
                const float u = float_of_bits(bits);
                ASSERT_EQ(table(u), closed_form(u)) << "q " << q << ", u " << u;
            }
        }
        for (float u : {0.0f, 1e-30f, 0.5f, 1.0f}) ASSERT_EQ(table(u), closed_form(u)) << "q " << q;
        for (int sample = 0; sample < 20000; ++sample) {
            const float u = float_of_bits(any_bits(engine));
            ASSERT_EQ(table(u), closed_form(u)) << "q " << q << ", u " << u;
        }
    }
}

// The positions below q that the draws of every float in [0, 1] land on.
std::size_t positions_of_every_float(std::size_t q) {
    const TrapezoidalPosition position(q);
    std::size_t count = 0;
    std::size_t last = q;
    for (std::uint32_t bits = 0; bits <= kBitsOfOne; ++bits) {
        const std::size_t p = position(float_of_bits(bits));
        // Comparing with the previous position alone is enough, as equal positions form one run
        // while u rises. Starting last at q lets the first position below q count.
        if (p < q && p != last) ++count;
        last = p;
    }
    return count;
}

TEST(ReachablePositions, AgreeWithTheDrawOfEveryFloat) {
    // The largest complex: positions are missed across many binades, and the
    // constants of the closed form are too large to be exact in double.
    const std::size_t q = 2147483647;
    EXPECT_EQ(plexor::reachable_positions(q, SIZE_MAX), positions_of_every_float(q));
}

// Counts found by drawing every float, as above.
TEST(ReachablePositions, LastPositionsOfLargeComplexesAreOutOfReach) {
    const std::pair<std::size_t, std::size_t> counts[] = {
        {2, 2},           {64, 64},          {65, 65},          {5792, 5792},
        {5793, 5792},     {10032, 10031},    {10033, 10031},    {100000, 99851},
        {1000000, 985099}, {2147483647, 67125312},
    };
    for (const auto& [q, reachable] : counts)
        EXPECT_EQ(plexor::reachable_positions(q, SIZE_MAX), reachable) << q;
}

TEST(ReachablePositions, CountStopsOnceItIsEnough) {
    // Asking for one more than the 985099 that exist forces a full, exact count; a request that
    // can be met promises only a lower bound.
    EXPECT_EQ(plexor::reachable_positions(1000000, 985100), 985099u);
    EXPECT_GE(plexor::reachable_positions(1000000, 985099), 985099u);
    EXPECT_GE(plexor::reachable_positions(2147483647, 3), 3u);
}

TEST(ReachablePositions, EverySimplexSizeFitsUpToTheLargestComplexForEverySimplex) {
    const std::size_t largest = plexor::kLargestComplexForEverySimplex;
    // By the counts above, 10032 passes with exactly 10031 positions, while 10033 also reaches
    // 10031 and falls one short.
    for (std::size_t q = 2; q <= largest; ++q)
        ASSERT_GE(plexor::reachable_positions(q, q), q - 1) << q;
    EXPECT_EQ(plexor::reachable_positions(largest + 1, largest + 1), largest - 1);
}

}  // namespace
