/*
 * Seeds the three generators and turns uniform draws into Gaussian ones. The first uniform draw
 * triggers the seeding, which fills the shuffle table; Gaussian draws come in pairs, the second
 * kept for the next call.
 */
#include "strict_fp.h"

#include "random.h"

#include <cmath>
#include <cstdlib>

namespace plexor {
namespace {

constexpr std::int64_t euclidean_mod(std::int64_t value, std::int64_t modulus) noexcept {
    const std::int64_t remainder = value % modulus;
    return remainder < 0 ? remainder + modulus : remainder;
}

}  // namespace

// Widened before taking the magnitude, so the most negative seed does not overflow. A seed and its
// negative give the same sequence.
PortableRandom::PortableRandom(std::int32_t seed) noexcept
    : seed_state_(-std::llabs(static_cast<std::int64_t>(seed))) {}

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
    // No longer negative, so later draws skip the seeding; a zero seed relies on initialized_ for
    // its first.
    seed_state_ = 1;
    has_cached_gaussian_ = false;
}

float PortableRandom::gaussian() noexcept {
    if (has_cached_gaussian_) {
        has_cached_gaussian_ = false;
        return cached_gaussian_;
    }
    float a = 0.0f;
    float b = 0.0f;
    float r = 0.0f;
    // Redraws until the point is inside the unit circle and off its centre, where the logarithm
    // and division would break down.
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
