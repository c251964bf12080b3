// The evolution steps allocate nothing: between two objective calls of the
// same loop no heap allocation happens. Counted by replacing the global
// allocation functions of this test program.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <new>
#include <vector>

#include "core/minimize.h"

namespace {
// Atomic: the replacement serves the whole test program, and other tests
// allocate from several threads.
std::atomic<std::size_t> allocation_count{0};
}  // namespace

void* operator new(std::size_t size) {
    ++allocation_count;
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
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

}  // namespace
