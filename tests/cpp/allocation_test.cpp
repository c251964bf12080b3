// The evolution steps allocate nothing: between two objective calls of the
// same loop no heap allocation happens. Counted by replacing the global
// allocation functions of this test program, which can also refuse large
// blocks, as a machine with little memory would.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <limits>
#include <new>
#include <string>
#include <vector>

#include "core/drivers/minimize.h"

namespace {
// Atomic: the replacement serves the whole test program, and other tests
// allocate from several threads.
std::atomic<std::size_t> allocation_count{0};
std::atomic<std::size_t> largest_block{std::numeric_limits<std::size_t>::max()};
}  // namespace

void* operator new(std::size_t size) {
    ++allocation_count;
    if (size <= largest_block) {
        if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    }
    throw std::bad_alloc();
}
void operator delete(void* block) noexcept { std::free(block); }
void operator delete(void* block, std::size_t) noexcept { std::free(block); }

namespace {

TEST(Allocation, OnlyLoopBoundariesAllocate) {
    constexpr std::size_t n = 10;
    constexpr std::size_t population = 3 * (2 * n + 1);
    plexor::SearchOptions options;
    options.max_evaluations = 6000;
    options.kstop = 3;
    options.pcento = 0.0;
    options.seed = 4;
    options.complexes = 3;
    options.min_complexes = 1;
    options.evolution_steps = 100;
    options.parameter_epsilon = 1e-300;

    std::size_t calls = 0;
    std::size_t last_count = 0;
    std::size_t gaps_with_allocation = 0;
    auto sphere = [&](const double* x, std::size_t size) {
        // Gaps after the initial population, which allocates each new point.
        if (++calls > population + 1 && allocation_count != last_count) ++gaps_with_allocation;
        last_count = allocation_count;
        double sum = 0.0;
        for (std::size_t i = 0; i < size; ++i) sum += x[i] * x[i];
        return sum;
    };
    auto result = plexor::minimize(plexor::ObjectiveFn(sphere), std::vector<double>(n, -5.0),
                                   std::vector<double>(n, 5.0), options);
    ASSERT_TRUE(result.ok());
    ASSERT_GE(result.value().loops, 5u);
    // The first gap follows the initial population; each other one ends a loop.
    EXPECT_LE(gaps_with_allocation, result.value().loops + 1);
    EXPECT_EQ(calls, 6000u);
}

// Blocks above `bytes` are refused while it lives.
struct BlockLimit {
    explicit BlockLimit(std::size_t bytes) { largest_block = bytes; }
    ~BlockLimit() { largest_block = std::numeric_limits<std::size_t>::max(); }
};

TEST(Allocation, PopulationBeyondTheMemorySaysHowLargeItIs) {
    struct Case {
        const char* name;
        std::int32_t complexes;
        std::int32_t points_per_complex;
        std::size_t n;
        std::string expected;
    };
    const Case cases[] = {
        {"room for the points", 100, 1000, 2,
         "could not allocate the population of 100000 points of 2 parameters (4.8 MB)"},
        {"coordinates of one point", 2, 5, 200000,
         "could not allocate the population of 10 points of 200000 parameters (16 MB)"},
    };
    for (const Case& c : cases) {
        plexor::SearchOptions options;
        options.max_evaluations = 1000000;
        options.kstop = 3;
        options.seed = 4;
        options.complexes = c.complexes;
        options.points_per_complex = c.points_per_complex;
        options.simplex_size = 2;
        options.parameter_epsilon = 1e-3;
        std::size_t calls = 0;
        auto flat = [&](const double*, std::size_t) { return static_cast<double>(++calls); };
        const std::vector<double> lower(c.n, 0.0);
        const std::vector<double> upper(c.n, 1.0);
        BlockLimit limit(1000000);
        auto result = plexor::minimize(plexor::ObjectiveFn(flat), lower, upper, options);
        ASSERT_FALSE(result.ok()) << c.name;
        EXPECT_EQ(result.error().message(), c.expected) << c.name;
        EXPECT_EQ(calls, 0u) << c.name;
    }
}

}  // namespace
