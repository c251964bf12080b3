// The search's only random source: a portable generator that draws the same
// numbers for a seed on every platform. Uniform deviates come from three linear
// congruential generators behind a 97-slot shuffle table (the classic RAN1);
// Gaussian deviates from the polar Box-Muller method with one cached deviate.
#pragma once

#include <array>
#include <cstdint>

namespace plexor {

class PortableRandom {
public:
    // Draws nothing: the first uniform draw fills the table.
    explicit PortableRandom(std::int32_t seed) noexcept;

    // Single precision in the closed interval [0, 1].
    float uniform() noexcept;

    // Standard normal, single precision.
    float gaussian() noexcept;

    // The uniform value that a pair of generator states puts into the table:
    // (lcg2 * RM2 + lcg1) * RM1, each step rounded, then rounded to single.
    static float table_value(std::int64_t lcg1, std::int64_t lcg2) noexcept;

private:
    void initialize() noexcept;
    void advance_lcg1() noexcept;
    void advance_lcg2() noexcept;

    std::int64_t seed_state_;
    std::int64_t lcg1_ = 0;
    std::int64_t lcg2_ = 0;
    std::int64_t lcg3_ = 0;
    std::array<float, 97> shuffle_table_{};
    float cached_gaussian_ = 0.0f;
    bool initialized_ = false;
    bool has_cached_gaussian_ = false;
};

}  // namespace plexor
