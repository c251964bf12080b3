#include <gtest/gtest.h>

#include <bitset>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "core/algorithm/random.h"
#include "core/algorithm/stream_seed.h"

namespace {

using plexor::kDistinctStreams;

std::vector<float> first_uniforms(std::int32_t seed, int count) {
    plexor::PortableRandom random(seed);
    std::vector<float> values;
    for (int i = 0; i < count; ++i) values.push_back(random.uniform());
    return values;
}

// A search's streams are part of its results: these values must never change.
// They were checked against an independent evaluation of the rule; the
// finaliser's constants are SplitMix64's, whose first output for state 0 is
// mix64(0x9e3779b97f4a7c15) = 0xe220a8397b1dcdaf.
TEST(StreamSeed, RuleIsFixed) {
    struct Case {
        std::int32_t seed;
        std::size_t loop;
        std::size_t complex;
        std::uint64_t key;
        std::int32_t stream;
    };
    const std::vector<Case> cases = {
        {1, 1, 0, 0x55ee1ad81936ae11ull, 82705},
        {1, 1, 1, 0x64caba76d28e30b3ull, 200115},
        {1, 2, 0, 0xdb7476da8f66962full, 238383},
        {2, 1, 0, 0x2ba98b4a92374867ull, 211431},
        {-1, 1, 0, 0x0be61721ad0825abull, 62891},
        {0, 0, 0, 0x33fe8bd4f9c57863ull, 38371},
        {-2147483647 - 1, 1000, 63, 0x063979ea807035d3ull, 9427},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.seed << " " << c.loop << " " << c.complex);
        EXPECT_EQ(plexor::stream_key(c.seed, c.loop, c.complex), c.key);
        EXPECT_EQ(plexor::stream_seed(c.seed, c.loop, c.complex), c.stream);
    }
}

// Changing the seed, the loop or the complex by one flips about half of the
// key's bits, and moves the stream seed anywhere in its range.
TEST(StreamSeed, NeighbouringInputsGetUnrelatedStreams) {
    std::size_t pairs = 0;
    std::size_t flipped_bits = 0;
    std::size_t fewest_flipped = 64;
    double distance = 0.0;
    auto compare = [&](std::int32_t s1, std::size_t l1, std::size_t k1, std::int32_t s2,
                       std::size_t l2, std::size_t k2) {
        const std::size_t flipped =
            std::bitset<64>(plexor::stream_key(s1, l1, k1) ^ plexor::stream_key(s2, l2, k2))
                .count();
        flipped_bits += flipped;
        if (flipped < fewest_flipped) fewest_flipped = flipped;
        const std::int32_t a = plexor::stream_seed(s1, l1, k1);
        const std::int32_t b = plexor::stream_seed(s2, l2, k2);
        ASSERT_GE(a, 0);
        ASSERT_LT(a, kDistinctStreams);
        distance += std::abs(a - b);
        ++pairs;
    };
    for (std::int32_t seed : {-3, -2, -1, 0, 1, 2, 3, 2147483646}) {
        for (std::size_t loop = 1; loop <= 20; ++loop) {
            for (std::size_t complex = 0; complex < 10; ++complex) {
                compare(seed, loop, complex, seed + 1, loop, complex);
                compare(seed, loop, complex, seed, loop + 1, complex);
                compare(seed, loop, complex, seed, loop, complex + 1);
            }
        }
    }
    // Independent uniform bits: 32 flipped on average, the mean of 4800 pairs
    // within 0.06 of it by one standard deviation.
    const double mean_flipped = static_cast<double>(flipped_bits) / static_cast<double>(pairs);
    EXPECT_GT(mean_flipped, 31.5);
    EXPECT_LT(mean_flipped, 32.5);
    EXPECT_GE(fewest_flipped, 12u);
    // Two independent uniform seeds lie a third of the range apart on average.
    const double mean_distance = distance / static_cast<double>(pairs);
    EXPECT_GT(mean_distance, 0.9 * kDistinctStreams / 3.0);
    EXPECT_LT(mean_distance, 1.1 * kDistinctStreams / 3.0);
}

// Why stream seeds stop at 259200: beyond it the generator repeats its streams.
TEST(StreamSeed, GeneratorHasOneStreamPerSeedBelowTheDistinctCount) {
    for (std::int32_t seed : {0, 1, 12345, kDistinctStreams - 1}) {
        SCOPED_TRACE(seed);
        EXPECT_EQ(first_uniforms(seed, 50), first_uniforms(seed + kDistinctStreams, 50));
        EXPECT_NE(first_uniforms(seed, 50), first_uniforms((seed + 1) % kDistinctStreams, 50));
    }
}

}  // namespace
