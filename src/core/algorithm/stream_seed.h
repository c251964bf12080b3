// The seed of each complex's own random stream in the independent-complex
// search. Every (search seed, loop, complex) gets a stream of its own, derived
// by a fixed rule, so a complex evolves the same way wherever and whenever its
// task runs.
//
// The rule:
//   h = mix64(0x9e3779b97f4a7c15 ^ s)   s: the search seed's 32-bit two's
//                                          complement pattern, widened unsigned
//   h = mix64(h ^ loop)                  loop: 1 for the first evolution loop
//   h = mix64(h ^ complex)               complex: 0 for the first complex
//   stream seed = h mod 259200
// where mix64 is the SplitMix64 finaliser (Stafford's mix 13):
//   z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9
//   z = (z ^ (z >> 27)) * 0x94d049bb133111eb
//   z ^ (z >> 31)
// with unsigned 64-bit wrapping arithmetic. mix64 is a bijection whose every
// output bit depends on every input bit, so inputs that differ in one unit
// give unrelated keys.
//
// Why 259200: `PortableRandom` turns a seed into its first state as
// (54773 + |seed|) mod 259200, so it has exactly 259200 distinct streams and
// the seeds 0 .. 259199 name each of them once. A larger range would only
// repeat streams. With that few streams, two tasks of one search share a
// stream by chance once a search has run some hundreds of tasks; a shared
// stream is applied to different points, so the searches' draws stay apart.
//
// The rule reads the seed as given: seeds s and -s, which give the same
// initial population, give different streams for the loops.
#pragma once

#include <cstddef>
#include <cstdint>

namespace plexor {

// The number of distinct streams of `PortableRandom`; stream seeds lie below it.
inline constexpr std::int32_t kDistinctStreams = 259200;

// The 64-bit key h of the rule above, before its reduction to a seed.
std::uint64_t stream_key(std::int32_t seed, std::size_t loop, std::size_t complex) noexcept;

// The seed of complex `complex`'s stream in loop `loop` (from 1) of the search
// with seed `seed`: in 0 .. kDistinctStreams - 1.
std::int32_t stream_seed(std::int32_t seed, std::size_t loop, std::size_t complex) noexcept;

}  // namespace plexor
