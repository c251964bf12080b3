#include "core/algorithm/strict_fp.h"

#include "core/algorithm/simplex_position.h"

#include <utility>

#include <algorithm>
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

// Whether the positions of two adjacent floats `below` < `u` differ by at
// most one, proven from bounds rather than from the two positions themselves.
//
// Each rounded operation of the closed form errs by at most half an ulp, so
// with D = b - u w its position before truncation lies within
// 2^-51 (a + b / sqrt(D)) of a - sqrt(D) taken exactly on the same constants,
// and that exact value grows from `below` to `u` by at most
// (u - below) w / (2 sqrt(D)). When the growth and both errors stay below one,
// the truncated positions are at most one apart. The bound is held to 1/2,
// which leaves room for the rounding of its own evaluation, and D is taken
// short by the largest error of its computation, so that its root is never
// overstated.
bool proven_at_most_one_apart(double below, double u, double a, double b, double w) noexcept {
    const double d_short = rounded(b - rounded(u * w)) - rounded(0x1p-51 * b);
    if (!(d_short > 0.0)) return false;
    const double root = std::sqrt(d_short);
    const double growth = rounded((u - below) * w) / (2.0 * root);
    const double error = 0x1p-50 * (a + b / root);
    return rounded(growth) + rounded(error) <= 0.5;
}

}  // namespace

std::size_t reachable_positions(std::size_t q, std::size_t enough) {
    const TrapezoidalPosition position(q);
    // The constants of the closed form, formed as it forms them.
    const double a = static_cast<double>(q) + 0.5;
    const double b = a * a;
    const double w = static_cast<double>(q + 1) * static_cast<double>(q);
    auto position_at = [&](std::uint32_t bits) { return position(float_of_bits(bits)); };
    auto proven_up_to = [&](std::uint32_t bits) {
        return bits == 0 ||
               proven_at_most_one_apart(float_of_bits(bits - 1), float_of_bits(bits), a, b, w);
    };

    // The bound only grows with u (the floats spread out, D shrinks), so once
    // it holds for one pair of neighbours it holds for every pair below. The
    // largest float for which it holds is found by bisection; only the draws
    // above it are looked at one by one. A draw of exactly 1 is one of them.
    std::uint32_t low = 0;
    std::uint32_t high = kBitsOfOne;
    while (low < high) {
        const std::uint32_t middle = high - (high - low) / 2;
        if (proven_up_to(middle)) {
            low = middle;
        } else {
            high = middle - 1;
        }
    }
    // Positions only ever step up with u, here by one at a time, so every
    // position from that of 0 to that of `low` is reached.
    std::size_t last = std::min(position_at(low), q - 1);
    std::size_t count = last - position_at(0) + 1;
    for (std::uint32_t bits = low + 1; bits <= kBitsOfOne && count < enough; ++bits) {
        const std::size_t p = position_at(bits);
        if (p >= q) break;  // and so are those of every larger draw
        if (p != last) {
            ++count;
            last = p;
        }
    }
    return count;
}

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
    auto buckets = std::make_shared<std::vector<Bucket>>(
        (kBitsOfOne >> shift_) - first_bucket_ + 1, Bucket{2.0f, 0});
    std::size_t k = 1;
    for (std::size_t i = 0; i < buckets->size(); ++i) {
        const std::uint32_t bucket = first_bucket_ + static_cast<std::uint32_t>(i);
        while (k <= q && (thresholds[k] >> shift_) < bucket) ++k;
        (*buckets)[i].positions_below = static_cast<std::uint32_t>(k - 1);
        if (k <= q && (thresholds[k] >> shift_) == bucket)
            (*buckets)[i].threshold = float_of_bits(thresholds[k]);
    }
    table_ = buckets->data();
    buckets_ = std::move(buckets);
}

}  // namespace plexor
