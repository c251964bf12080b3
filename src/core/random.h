// The search's only random source: a portable generator that draws the same
// numbers for a seed on every platform. Uniform deviates come from three linear
// congruential generators behind a 97-slot shuffle table (the classic RAN1);
// Gaussian deviates from the polar Box-Muller method with one cached deviate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "strict_fp.h"

namespace plexor {

// (multiplier * state + increment) mod modulus for a state already below the
// modulus. Every draw waits on this step of the previous one, so its latency
// bounds the generator's speed. The largest product plus increment,
// 7141 * 259199 + 54773, is below 2^31: with M = ceil(2^64 / modulus), the low
// 64 bits of M * y hold y's remainder as a fraction of the modulus, exactly
// for every 32-bit y (Lemire, Kaser and Kurz, "Faster remainder by direct
// computation", 2019), and M * (a * x + c) folds into (M * a) * x + M * c,
// one multiplication fewer than a remainder by a constant divisor.
template <std::int64_t Multiplier, std::int64_t Increment, std::int64_t Modulus>
inline std::int64_t next_lcg_state(std::int64_t state) noexcept {
    static_assert(Multiplier * (Modulus - 1) + Increment < (std::int64_t{1} << 32),
                  "a state step must fit 32 bits");
#if defined(__SIZEOF_INT128__)
    __extension__ typedef unsigned __int128 Wide;
    constexpr std::uint64_t m = static_cast<std::uint64_t>(Modulus);
    constexpr std::uint64_t reciprocal = ~std::uint64_t{0} / m + 1;
    const std::uint64_t fraction =
        reciprocal * static_cast<std::uint64_t>(Multiplier) * static_cast<std::uint64_t>(state) +
        reciprocal * static_cast<std::uint64_t>(Increment);
    return static_cast<std::int64_t>((static_cast<Wide>(fraction) * m) >> 64);
#else
    const std::uint32_t next = (static_cast<std::uint32_t>(Multiplier) *
                                    static_cast<std::uint32_t>(state) +
                                static_cast<std::uint32_t>(Increment)) %
                               static_cast<std::uint32_t>(Modulus);
    return static_cast<std::int64_t>(next);
#endif
}

class PortableRandom {
public:
    // Draws nothing: the first uniform draw fills the table.
    explicit PortableRandom(std::int32_t seed) noexcept;

    // Single precision in the closed interval [0, 1]. Inline: a simplex
    // selection makes dozens of draws per step.
    float uniform() noexcept {
        if (seed_state_ < 0 || !initialized_) initialize();
        advance_lcg1();
        advance_lcg2();
        lcg3_ = next_lcg_state<kMultiplier3, kIncrement3, kModulus3>(lcg3_);
        const std::size_t slot =
            static_cast<std::uint32_t>(97 * lcg3_) / static_cast<std::uint32_t>(kModulus3);
        const float result = shuffle_table_[slot];
        shuffle_table_[slot] = table_value(lcg1_, lcg2_);
        return result;
    }

    // Standard normal, single precision.
    float gaussian() noexcept;

    // The uniform value that a pair of generator states puts into the table:
    // (lcg2 * RM2 + lcg1) * RM1, each step rounded, then rounded to single.
    static float table_value(std::int64_t lcg1, std::int64_t lcg2) noexcept {
        const double fine = rounded(static_cast<double>(lcg2) * kScale2);
        return static_cast<float>((fine + static_cast<double>(lcg1)) * kScale1);
    }

private:
    static constexpr std::int64_t kModulus1 = 259200;
    static constexpr std::int64_t kMultiplier1 = 7141;
    static constexpr std::int64_t kIncrement1 = 54773;
    static constexpr std::int64_t kModulus2 = 134456;
    static constexpr std::int64_t kMultiplier2 = 8121;
    static constexpr std::int64_t kIncrement2 = 28411;
    static constexpr std::int64_t kModulus3 = 243000;
    static constexpr std::int64_t kMultiplier3 = 4561;
    static constexpr std::int64_t kIncrement3 = 51349;

    // The single-precision roundings of 1/259200 and 1/134456, widened: the
    // published generator scales by these, and the exact reciprocals would
    // give another sequence.
    static constexpr double kScale1 = 3.8580246837227605e-6;
    static constexpr double kScale2 = 7.4373774623381905e-6;

    void initialize() noexcept;
    void advance_lcg1() noexcept {
        lcg1_ = next_lcg_state<kMultiplier1, kIncrement1, kModulus1>(lcg1_);
    }
    void advance_lcg2() noexcept {
        lcg2_ = next_lcg_state<kMultiplier2, kIncrement2, kModulus2>(lcg2_);
    }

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
