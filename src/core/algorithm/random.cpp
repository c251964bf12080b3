/*
 * Produces uniform and Gaussian floats from three linear congruential sequences that are looked up
 * rather than computed. The shared tables are filled by walking each sequence once from state 0; a
 * generator keeps only its three places in them. The first uniform draw turns the seed into those
 * places and fills the shuffle table. Gaussian draws consume uniforms in pairs, so the order of
 * calls decides which numbers come out.
 */
#include "core/algorithm/strict_fp.h"

#include "core/algorithm/random.h"

#include <cmath>
#include <cstdlib>

namespace plexor {
namespace {

// The remainder takes the dividend's sign: -1 % 259200 is -1, and adding the modulus gives 259199.
// The modulus must be positive.
constexpr std::int64_t euclidean_mod(std::int64_t value, std::int64_t modulus) noexcept {
    const std::int64_t remainder = value % modulus;
    return remainder < 0 ? remainder + modulus : remainder;
}

// Walks generator (A, C, M) once around its cycle from state 0, handing each
// place and state to `record`, and notes the places of the landmarks.
template <std::int64_t A, std::int64_t C, std::int64_t M, class Record, std::size_t N>
void walk_cycle(Record&& record, std::array<std::int32_t, N>& landmarks) noexcept {
    std::int64_t state = 0;
    for (std::int32_t place = 0; place < M; ++place) {
        record(place, state);
        if (state % LcgCycles::kLandmarkSpacing == 0)
            landmarks[static_cast<std::size_t>(state / LcgCycles::kLandmarkSpacing)] = place;
        state = next_lcg_state<A, C, M>(state);
    }
}

// Steps forward to the next landmark and counts back from its place.
template <std::int64_t A, std::int64_t C, std::int64_t M, std::size_t N>
std::int32_t place_in_cycle(std::int64_t state,
                            const std::array<std::int32_t, N>& landmarks) noexcept {
    std::int64_t steps = 0;
    while (state % LcgCycles::kLandmarkSpacing != 0) {
        state = next_lcg_state<A, C, M>(state);
        ++steps;
    }
    const std::int64_t landmark =
        landmarks[static_cast<std::size_t>(state / LcgCycles::kLandmarkSpacing)];
    // Counting back can pass the start of the cycle: the state just before 0 takes one step to the
    // landmark at place 0, and 0 - 1 wraps to M - 1.
    return static_cast<std::int32_t>(euclidean_mod(landmark - steps, M));
}

}  // namespace

LcgCycles::LcgCycles() noexcept {
    walk_cycle<kMultiplier1, kIncrement1, kModulus1>(
        [this](std::int32_t place, std::int64_t state) {
            states1[place] = static_cast<std::int32_t>(state);
        },
        landmarks1);
    walk_cycle<kMultiplier2, kIncrement2, kModulus2>(
        [this](std::int32_t place, std::int64_t state) {
            states2[place] = static_cast<std::int32_t>(state);
        },
        landmarks2);
    walk_cycle<kMultiplier3, kIncrement3, kModulus3>(
        [this](std::int32_t place, std::int64_t state) {
            // The largest state, 242999, gives 23570903 / 243000 = 96, the last slot.
            slots3[place] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(97 * state) /
                                                      static_cast<std::uint32_t>(kModulus3));
        },
        landmarks3);
}

std::int32_t LcgCycles::place1(std::int64_t state) const noexcept {
    return place_in_cycle<kMultiplier1, kIncrement1, kModulus1>(state, landmarks1);
}

std::int32_t LcgCycles::place2(std::int64_t state) const noexcept {
    return place_in_cycle<kMultiplier2, kIncrement2, kModulus2>(state, landmarks2);
}

std::int32_t LcgCycles::place3(std::int64_t state) const noexcept {
    return place_in_cycle<kMultiplier3, kIncrement3, kModulus3>(state, landmarks3);
}

const LcgCycles& lcg_cycles() noexcept {
    static const LcgCycles cycles;
    return cycles;
}

// The seed is widened before llabs because the magnitude of the smallest 32-bit integer does not
// fit 32 bits.
PortableRandom::PortableRandom(std::int32_t seed) noexcept
    : cycles_(&lcg_cycles()), seed_state_(-std::llabs(static_cast<std::int64_t>(seed))) {}

void PortableRandom::initialize() noexcept {
    initialized_ = true;
    // For seed 1, t runs through 54774, 63107 and 212260. The second value places generator 2 and
    // the third places generators 1 and 3, so reordering these steps changes every stream.
    std::int64_t t = euclidean_mod(kIncrement1 - seed_state_, kModulus1);
    t = euclidean_mod(kMultiplier1 * t + kIncrement1, kModulus1);
    place2_ = cycles_->place2(euclidean_mod(t, kModulus2));
    t = euclidean_mod(kMultiplier1 * t + kIncrement1, kModulus1);
    place1_ = cycles_->place1(t);
    place3_ = cycles_->place3(euclidean_mod(t, kModulus3));
    for (float& slot : shuffle_table_) {
        advance_lcg1_and_lcg2();
        slot = table_value(cycles_->states1[place1_], cycles_->states2[place2_]);
    }
    // No longer negative, so uniform() does not come back here; seed 0 is never negative and
    // relies on initialized_ for its one fill.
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
    // Redraws both values when r is 0, which has no finite logarithm, or when the point is not
    // inside the unit circle.
    do {
        const float u1 = uniform();
        const float u2 = uniform();
        a = rounded(2.0f * u1) - 1.0f;
        b = rounded(2.0f * u2) - 1.0f;
        r = rounded(b * b) + rounded(a * a);
    } while (!(r > 0.0f && r < 1.0f));
    const float log_r = static_cast<float>(std::log(static_cast<double>(r)));
    const float m = std::sqrt((-2.0f * log_r) / r);
    // The value from u1 waits for the next call, which then draws nothing; the one from u2 is
    // returned first.
    cached_gaussian_ = a * m;
    has_cached_gaussian_ = true;
    return b * m;
}

}  // namespace plexor
