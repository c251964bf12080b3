// Where a uniform draw lands in a complex of q points: the inverse of the
// trapezoidal distribution that gives position p (from 0) the probability
// 2(q - p) / (q(q + 1)), so that better points are picked more often.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "core/algorithm/strict_fp.h"

namespace plexor {

// The inverse in closed form: the truncation of a - sqrt(a^2 - u q(q + 1)),
// a = q + 1/2. u = 1.0 gives q, one past the complex, and a value below 0
// would wrap past it too: callers discard both like a repeated position.
class TrapezoidalPosition {
public:
    explicit TrapezoidalPosition(std::size_t q) noexcept
        : a_(static_cast<double>(q) + 0.5),
          b_(a_ * a_),
          w_(static_cast<double>(q + 1) * static_cast<double>(q)) {}

    std::size_t operator()(float u) const noexcept {
        const double p = a_ - std::sqrt(b_ - rounded(static_cast<double>(u) * w_));
        return static_cast<std::size_t>(static_cast<std::int64_t>(p));
    }

private:
    double a_;
    double b_;
    double w_;
};

// How many of the q positions some draw u in [0, 1] reaches through
// TrapezoidalPosition, counted no further than needed: the count is exact when
// it is below `enough`, and otherwise some value of at least `enough`.
//
// Near u = 1 the floats lie 2^-24 apart, while the last positions of a large
// complex are narrower than that: from q = 5793 on, some of them are reached
// by no float at all. A selection of s distinct positions can therefore only
// complete when s is at most this count.
std::size_t reachable_positions(std::size_t q, std::size_t enough);

// Up to this many points per complex every simplex_size completes: at most
// one position, the last, is out of reach. In a complex of one point more, two
// are.
constexpr std::size_t kLargestComplexForEverySimplex = 10032;

// The same positions, read from a table built for one complex size of up to
// 64 points. The square root of the closed form lies on the path from a draw
// to the decision whether the simplex is complete, and the table shortens it.
//
// Exact by construction: every rounded operation of the closed form is
// monotone, so its position only ever steps up as u grows, at the least float
// that reaches each position (its threshold), found by bisection over the
// floats in [0, 1] with the closed form itself. The floats are cut into
// buckets by their leading bits, finely enough that no bucket holds two
// thresholds; a position is then the count of thresholds in earlier buckets
// plus one comparison.
class PositionTable {
public:
    static constexpr std::size_t kLargestComplex = 64;

    PositionTable() = default;
    // 2 <= q <= kLargestComplex.
    explicit PositionTable(std::size_t q);

    std::size_t points_per_complex() const noexcept { return q_; }

    std::size_t operator()(float u) const noexcept {
        std::uint32_t bucket = float_bits(u) >> shift_;
        // Below the first threshold's bucket every draw gives position 0,
        // which the first bucket gives too: clamped rather than branched on.
        bucket = bucket < first_bucket_ ? first_bucket_ : bucket;
        const Bucket& entry = table_[bucket - first_bucket_];
        return entry.positions_below + (u >= entry.threshold);
    }

private:
    struct Bucket {
        float threshold;  // the bucket's threshold, or 2 when it has none
        std::uint32_t positions_below;  // thresholds in earlier buckets
    };

    static std::uint32_t float_bits(float u) noexcept {
        std::uint32_t bits = 0;
        std::memcpy(&bits, &u, sizeof bits);
        return bits;
    }

    std::size_t q_ = 0;
    unsigned shift_ = 0;
    std::uint32_t first_bucket_ = 0;
    // Read-only once built, so copies share it: the workspaces of complexes
    // that evolve side by side then keep one table in cache, not one each.
    std::shared_ptr<const std::vector<Bucket>> buckets_;
    const Bucket* table_ = nullptr;
};

}  // namespace plexor
