#include "strict_fp.h"

#include "random.h"

#include <cmath>
#include <cstdlib>

namespace plexor {
namespace {

constexpr std::int64_t kModulus1 = 259200;
constexpr std::int64_t kMultiplier1 = 7141;
constexpr std::int64_t kIncrement1 = 54773;
constexpr std::int64_t kModulus2 = 134456;
constexpr std::int64_t kMultiplier2 = 8121;
constexpr std::int64_t kIncrement2 = 28411;
constexpr std::int64_t kModulus3 = 243000;
constexpr std::int64_t kMultiplier3 = 4561;
constexpr std::int64_t kIncrement3 = 51349;

// The single-precision roundings of 1/259200 and 1/134456, widened: the
// published generator scales by these, and the exact reciprocals would give
// another sequence.
constexpr double kScale1 = 3.8580246837227605e-6;
constexpr double kScale2 = 7.4373774623381905e-6;

constexpr std::int64_t euclidean_mod(std::int64_t value, std::int64_t modulus) noexcept {
    const std::int64_t remainder = value % modulus;
    return remainder < 0 ? remainder + modulus : remainder;
}

// The next state of a generator whose state is already below its modulus. The
// largest product plus increment, 7141 * 259199 + 54773, is below 2^31, so
// unsigned 32-bit arithmetic gives the same remainder, and faster.
inline std::int64_t next_state(std::int64_t state, std::int64_t multiplier, std::int64_t increment,
                               std::int64_t modulus) noexcept {
    const auto next = (static_cast<std::uint32_t>(multiplier) * static_cast<std::uint32_t>(state) +
                       static_cast<std::uint32_t>(increment)) %
                      static_cast<std::uint32_t>(modulus);
    return static_cast<std::int64_t>(next);
}

}  // namespace

PortableRandom::PortableRandom(std::int32_t seed) noexcept
    : seed_state_(-std::llabs(static_cast<std::int64_t>(seed))) {}

void PortableRandom::advance_lcg1() noexcept {
    lcg1_ = next_state(lcg1_, kMultiplier1, kIncrement1, kModulus1);
}

void PortableRandom::advance_lcg2() noexcept {
    lcg2_ = next_state(lcg2_, kMultiplier2, kIncrement2, kModulus2);
}

float PortableRandom::table_value(std::int64_t lcg1, std::int64_t lcg2) noexcept {
    const double fine = rounded(static_cast<double>(lcg2) * kScale2);
    return static_cast<float>((fine + static_cast<double>(lcg1)) * kScale1);
}

void PortableRandom::initialize() noexcept {
    initialized_ = true;
    std::int64_t t = euclidean_mod(kIncrement1 - seed_state_, kModulus1);
    t = euclidean_mod(kMultiplier1 * t + kIncrement1, kModulus1);
    lcg2_ = euclidean_mod(t, kModulus2);
    t = euclidean_mod(kMultiplier1 * t + kIncrement1, kModulus1);
    lcg1_ = t;
    lcg3_ = euclidean_mod(t, kModulus3);
    for (float& slot : shuffle_table_) {
        advance_lcg1();
        advance_lcg2();
        slot = table_value(lcg1_, lcg2_);
    }
    seed_state_ = 1;
    has_cached_gaussian_ = false;
}

float PortableRandom::uniform() noexcept {
    if (seed_state_ < 0 || !initialized_) initialize();
    advance_lcg1();
    advance_lcg2();
    lcg3_ = next_state(lcg3_, kMultiplier3, kIncrement3, kModulus3);
    const std::size_t slot =
        static_cast<std::uint32_t>(97 * lcg3_) / static_cast<std::uint32_t>(kModulus3);
    const float result = shuffle_table_[slot];
    shuffle_table_[slot] = table_value(lcg1_, lcg2_);
    return result;
}

float PortableRandom::gaussian() noexcept {
    if (has_cached_gaussian_) {
        has_cached_gaussian_ = false;
        return cached_gaussian_;
    }
    float a = 0.0f;
    float b = 0.0f;
    float r = 0.0f;
    do {
        const float u1 = uniform();
        const float u2 = uniform();
        a = rounded(2.0f * u1) - 1.0f;
        b = rounded(2.0f * u2) - 1.0f;
        r = rounded(b * b) + rounded(a * a);
    } while (!(r > 0.0f && r < 1.0f));
    const float log_r = static_cast<float>(std::log(static_cast<double>(r)));
    const float m = std::sqrt((-2.0f * log_r) / r);
    cached_gaussian_ = a * m;
    has_cached_gaussian_ = true;
    return b * m;
}

}  // namespace plexor
