// The search's only random source: a portable generator that draws the same
// numbers for a seed on every platform. Uniform deviates come from three linear
// congruential generators behind a 97-slot shuffle table (the classic RAN1);
// Gaussian deviates from the polar Box-Muller method with one cached deviate.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "core/algorithm/strict_fp.h"

namespace plexor {

// (multiplier * state + increment) mod modulus for a state already below the
// modulus; it tabulates the cycles and finds a seed's places in them. The
// largest product plus increment,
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

// The moduli, multipliers and increments of the three generators.
struct LcgConstants {
    static constexpr std::int64_t kModulus1 = 259200;
    static constexpr std::int64_t kMultiplier1 = 7141;
    static constexpr std::int64_t kIncrement1 = 54773;
    static constexpr std::int64_t kModulus2 = 134456;
    static constexpr std::int64_t kMultiplier2 = 8121;
    static constexpr std::int64_t kIncrement2 = 28411;
    static constexpr std::int64_t kModulus3 = 243000;
    static constexpr std::int64_t kMultiplier3 = 4561;
    static constexpr std::int64_t kIncrement3 = 51349;
};

// Each generator has full period: its states, in order from 0, form a single
// cycle through every value below its modulus. The cycles are tabulated once
// per process, in static storage (about 1.8 MB), so that a draw reads the next
// entry of each instead of computing it, and no step waits on the
// multiplications of the one before.
struct LcgCycles : LcgConstants {
    // Every state that is a multiple of this is a landmark whose place in its
    // cycle is kept; any other state reaches one within a few hundred steps.
    static constexpr std::int64_t kLandmarkSpacing = 64;

    LcgCycles() noexcept;

    // Places in the cycles of the generators' states.
    std::int32_t place1(std::int64_t state) const noexcept;
    std::int32_t place2(std::int64_t state) const noexcept;
    std::int32_t place3(std::int64_t state) const noexcept;

    std::array<std::int32_t, kModulus1> states1;  // states1[k + 1] follows states1[k]
    std::array<std::int32_t, kModulus2> states2;
    std::array<std::uint8_t, kModulus3> slots3;  // the table slot that each generator-3 state picks
    std::array<std::int32_t, kModulus1 / kLandmarkSpacing + 1> landmarks1;
    std::array<std::int32_t, kModulus2 / kLandmarkSpacing + 1> landmarks2;
    std::array<std::int32_t, kModulus3 / kLandmarkSpacing + 1> landmarks3;
};

// Built on first use; thread safe.
const LcgCycles& lcg_cycles() noexcept;

class PortableRandom : LcgConstants {
public:
    // Draws nothing: the first uniform draw fills the table.
    explicit PortableRandom(std::int32_t seed) noexcept;

    // Single precision in the closed interval [0, 1]. Inline: a simplex
    // selection makes dozens of draws per step.
    float uniform() noexcept {
        if (seed_state_ < 0 || !initialized_) initialize();
        advance_lcg1_and_lcg2();
        place3_ = place3_ + 1 == kModulus3 ? 0 : place3_ + 1;
        const std::size_t slot = cycles_->slots3[place3_];
        const float result = shuffle_table_[slot];
        shuffle_table_[slot] = table_value(cycles_->states1[place1_],
                                           cycles_->states2[place2_]);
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
    // The single-precision roundings of 1/259200 and 1/134456, widened: the
    // published generator scales by these, and the exact reciprocals would
    // give another sequence.
    static constexpr double kScale1 = 3.8580246837227605e-6;
    static constexpr double kScale2 = 7.4373774623381905e-6;

    void initialize() noexcept;
    void advance_lcg1_and_lcg2() noexcept {
        place1_ = place1_ + 1 == kModulus1 ? 0 : place1_ + 1;
        place2_ = place2_ + 1 == kModulus2 ? 0 : place2_ + 1;
    }

    const LcgCycles* cycles_;
    std::int64_t seed_state_;
    // The generators' states, as places in their cycles.
    std::int32_t place1_ = 0;
    std::int32_t place2_ = 0;
    std::int32_t place3_ = 0;
    std::array<float, 97> shuffle_table_{};
    float cached_gaussian_ = 0.0f;
    bool initialized_ = false;
    bool has_cached_gaussian_ = false;
};

}  // namespace plexor
