#include "strict_fp.h"

#include "simplex_position.h"

#include <stdexcept>

namespace plexor {
namespace {

constexpr std::uint32_t kBitsOfOne = 0x3F800000u;  // 1.0f; below it, bits order as values

float float_of_bits(std::uint32_t bits) noexcept {
    float u = 0.0f;
    std::memcpy(&u, &bits, sizeof u);
    return u;
}

// The bits of the least float in [0, 1] whose position is at least k.
std::uint32_t threshold_bits(const TrapezoidalPosition& position, std::size_t k) noexcept {
    std::uint32_t low = 0;
    std::uint32_t high = kBitsOfOne;
    while (low < high) {
        const std::uint32_t middle = low + (high - low) / 2;
        if (position(float_of_bits(middle)) >= k) {
            high = middle;
        } else {
            low = middle + 1;
        }
    }
    return low;
}

// Index of the highest set bit of a non-zero word.
unsigned highest_bit(std::uint32_t word) noexcept {
    unsigned index = 0;
    while (word >>= 1) ++index;
    return index;
}

}  // namespace

PositionTable::PositionTable(std::size_t q) : q_(q) {
    if (q < 2 || q > kLargestComplex) throw std::logic_error("position table for 2 to 64 points");
    const TrapezoidalPosition position(q);
    std::vector<std::uint32_t> thresholds(q + 1);  // thresholds[k] for k = 1..q
    for (std::size_t k = 1; k <= q; ++k) thresholds[k] = threshold_bits(position, k);

    // Two thresholds fall into different buckets when the shift keeps the
    // highest bit in which they differ.
    shift_ = 23;
    for (std::size_t k = 1; k < q; ++k) {
        const std::uint32_t difference = thresholds[k] ^ thresholds[k + 1];
        if (difference == 0) throw std::logic_error("a position that no draw reaches");
        const unsigned highest = highest_bit(difference);
        if (highest < shift_) shift_ = highest;
    }

    first_bucket_ = thresholds[1] >> shift_;
    buckets_.assign((kBitsOfOne >> shift_) - first_bucket_ + 1, Bucket{2.0f, 0});
    std::size_t k = 1;
    for (std::size_t i = 0; i < buckets_.size(); ++i) {
        const std::uint32_t bucket = first_bucket_ + static_cast<std::uint32_t>(i);
        while (k <= q && (thresholds[k] >> shift_) < bucket) ++k;
        buckets_[i].positions_below = static_cast<std::uint32_t>(k - 1);
        if (k <= q && (thresholds[k] >> shift_) == bucket)
            buckets_[i].threshold = float_of_bits(thresholds[k]);
    }
}

}  // namespace plexor
