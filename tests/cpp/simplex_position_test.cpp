#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <random>

#include "core/simplex_position.h"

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
            std::uint32_t low = 0;
            std::uint32_t high = kBitsOfOne;
            while (low < high) {
                const std::uint32_t middle = low + (high - low) / 2;
                if (closed_form(float_of_bits(middle)) >= k) high = middle; else low = middle + 1;
            }
            for (std::uint32_t bits : {low - 1, low, low + 1}) {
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

}  // namespace
