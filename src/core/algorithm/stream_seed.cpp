/*
 * Hashes a search seed, loop and complex into one 64-bit key, mixing after each input, then
 * reduces the key to a seed.
 */
#include "core/algorithm/strict_fp.h"

#include "core/algorithm/stream_seed.h"

namespace plexor {
namespace {

constexpr std::uint64_t kGoldenGamma = 0x9e3779b97f4a7c15ull;

constexpr std::uint64_t mix64(std::uint64_t z) noexcept {
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

}  // namespace

std::uint64_t stream_key(std::int32_t seed, std::size_t loop, std::size_t complex) noexcept {
    // Going through 32 bits avoids sign extension: seed -1 becomes 0xffffffff, not 64 set bits.
    const std::uint64_t s = static_cast<std::uint32_t>(seed);
    std::uint64_t h = mix64(kGoldenGamma ^ s);
    // Mixing between the two inputs keeps their roles apart; a plain XOR would give (1, 2) and (2,
    // 1) the same key.
    h = mix64(h ^ static_cast<std::uint64_t>(loop));
    return mix64(h ^ static_cast<std::uint64_t>(complex));
}

std::int32_t stream_seed(std::int32_t seed, std::size_t loop, std::size_t complex) noexcept {
    const std::uint64_t streams = static_cast<std::uint64_t>(kDistinctStreams);
    return static_cast<std::int32_t>(stream_key(seed, loop, complex) % streams);
}

}  // namespace plexor
