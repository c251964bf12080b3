#include "core/algorithm/strict_fp.h"

#include "core/algorithm/cce.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

namespace plexor {

CceWorkspace::CceWorkspace(std::size_t n, std::size_t points_per_complex)
    : worst(n), centroid(n), step(n), candidate(n) {
    positions.reserve(points_per_complex);
    members.reserve(points_per_complex);
    // Small complexes draw through the table, larger ones mark positions.
    if (points_per_complex <= PositionTable::kLargestComplex) {
        if (points_per_complex >= 2) position_table = PositionTable(points_per_complex);
    } else {
        marks.assign(points_per_complex, 0);
    }
}

CceWorkspace::CceWorkspace(std::size_t n, std::size_t points_per_complex,
                           const CceWorkspace& other)
    : worst(n), centroid(n), step(n), candidate(n) {
    positions.reserve(points_per_complex);
    members.reserve(points_per_complex);
    if (points_per_complex <= PositionTable::kLargestComplex) {
        position_table = other.position_table;
    } else {
        marks.assign(points_per_complex, 0);
    }
}

std::size_t workspace_bytes(std::size_t n, std::size_t points_per_complex) noexcept {
    const std::size_t q = points_per_complex;
    const std::size_t marks = q > PositionTable::kLargestComplex ? sizeof(std::uint32_t) : 0;
    return q * (sizeof(std::size_t) + sizeof(const double*) + marks) + 4 * n * sizeof(double);
}

namespace {

// Index of the lowest set bit of a non-zero word.
inline std::size_t lowest_bit(std::uint64_t word) noexcept {
#if defined(__GNUC__) || defined(__clang__)
    return static_cast<std::size_t>(__builtin_ctzll(word));
#else
    std::size_t index = 0;
    while (!(word & 1u)) {
        word >>= 1;
        ++index;
    }
    return index;
#endif
}

// Complexes of up to 64 points keep the taken positions as the bits of one
// word: a duplicate is then found in a register rather than through memory,
// where a draw that repeats the previous one would wait on its store. Their
// positions come from the workspace's table, built once per search.
void select_in_word(PortableRandom& random, std::size_t q, std::size_t simplex_size,
                    CceWorkspace& workspace) {
    static_assert(PositionTable::kLargestComplex <= 64, "one bit per position of a word");
    if (workspace.position_table.points_per_complex() != q)
        workspace.position_table = PositionTable(q);
    const PositionTable& position = workspace.position_table;
    std::uint64_t taken = 0;
    std::size_t count = 0;
    while (count < simplex_size) {
        const std::size_t p = position(random.uniform());
        if (p >= q) continue;
        const std::uint64_t bit = std::uint64_t{1} << p;
        // Counted without a branch: whether a draw repeats is unpredictable.
        count += (taken & bit) == 0;
        taken |= bit;
    }
    // The bits in ascending order are the positions sorted.
    std::size_t* out = workspace.positions.data();
    for (std::size_t j = 0; j < simplex_size; ++j) {
        out[j] = lowest_bit(taken);
        taken &= taken - 1;
    }
}

void select_in_marks(PortableRandom& random, std::size_t q, std::size_t simplex_size,
                     CceWorkspace& workspace) {
    std::vector<std::uint32_t>& marks = workspace.marks;
    if (marks.size() < q) marks.resize(q, 0);
    if (++workspace.mark_generation == 0) {
        std::fill(marks.begin(), marks.end(), 0);
        workspace.mark_generation = 1;
    }
    const std::uint32_t taken = workspace.mark_generation;

    const TrapezoidalPosition position(q);
    std::uint32_t* mark = marks.data();
    std::size_t count = 0;
    while (count < simplex_size) {
        const std::size_t p = position(random.uniform());
        if (p >= q) continue;
        count += mark[p] != taken;
        mark[p] = taken;
    }
    // Reading the marks in order yields the positions sorted. Each position
    // is written and kept only when taken; the scan ends at the last taken one.
    std::size_t* out = workspace.positions.data();
    std::size_t written = 0;
    for (std::size_t p = 0; written < simplex_size; ++p) {
        out[written] = p;
        written += mark[p] == taken;
    }
}

}  // namespace

void select_simplex(PortableRandom& random, std::size_t points_per_complex,
                    std::size_t simplex_size, CceWorkspace& workspace) {
    const std::size_t q = points_per_complex;
    std::vector<std::size_t>& positions = workspace.positions;
    positions.resize(simplex_size);
    if (simplex_size == q) {
        for (std::size_t p = 0; p < q; ++p) positions[p] = p;
    } else if (q <= PositionTable::kLargestComplex) {
        select_in_word(random, q, simplex_size, workspace);
    } else {
        select_in_marks(random, q, simplex_size, workspace);
    }
}

void gaussian_point(PortableRandom& random, const double* focus,
                    const std::vector<double>& normalized_std, const std::vector<double>& lower,
                    const std::vector<double>& upper, std::vector<double>& candidate) {
    for (std::size_t i = 0; i < candidate.size(); ++i) {
        const double width = upper[i] - lower[i];
        // An overflowed spread would make every draw fall outside the bounds,
        // so such a coordinate is drawn uniformly instead.
        if (!std::isfinite(normalized_std[i] * width)) {
            const double u = random.uniform();
            candidate[i] = rounded(u * width) + lower[i];
            continue;
        }
        double x = 0.0;
        do {
            const double g = random.gaussian();
            x = rounded((g * normalized_std[i]) * width) + focus[i];
        } while (!(lower[i] <= x && x <= upper[i]));
        candidate[i] = x;
    }
}

namespace {

#if defined(__GNUC__) || defined(__clang__)
// Two doubles added lane by lane: each lane is an ordinary double addition.
typedef double DoublePair __attribute__((vector_size(16)));

inline DoublePair load_pair(const double* from) noexcept {
    DoublePair pair;
    std::memcpy(&pair, from, sizeof pair);
    return pair;
}

inline void store_pair(DoublePair pair, double* to) noexcept {
    std::memcpy(to, &pair, sizeof pair);
}
#endif

// Each coordinate is summed point by point in simplex order and then
// multiplied by the reciprocal of the count. The coordinates are independent,
// so several are summed side by side (two to a register where the compiler
// offers pairs); the order of each coordinate's own sum is unchanged.
void compute_centroid(const std::vector<const double*>& members, std::size_t n,
                      std::vector<double>& centroid) {
    const double reciprocal = 1.0 / static_cast<double>(members.size());
    double* out = centroid.data();
    std::size_t i = 0;
#if defined(__GNUC__) || defined(__clang__)
    const DoublePair scale = {reciprocal, reciprocal};
    for (; i + 8 <= n; i += 8) {
        DoublePair s0 = {0.0, 0.0}, s1 = s0, s2 = s0, s3 = s0;
        for (const double* x : members) {
            s0 += load_pair(x + i);
            s1 += load_pair(x + i + 2);
            s2 += load_pair(x + i + 4);
            s3 += load_pair(x + i + 6);
        }
        store_pair(s0 * scale, out + i);
        store_pair(s1 * scale, out + i + 2);
        store_pair(s2 * scale, out + i + 4);
        store_pair(s3 * scale, out + i + 6);
    }
    for (; i + 2 <= n; i += 2) {
        DoublePair sum = {0.0, 0.0};
        for (const double* x : members) sum += load_pair(x + i);
        store_pair(sum * scale, out + i);
    }
#else
    for (; i + 4 <= n; i += 4) {
        double s0 = 0.0, s1 = 0.0, s2 = 0.0, s3 = 0.0;
        for (const double* x : members) {
            s0 += x[i];
            s1 += x[i + 1];
            s2 += x[i + 2];
            s3 += x[i + 3];
        }
        out[i] = s0 * reciprocal;
        out[i + 1] = s1 * reciprocal;
        out[i + 2] = s2 * reciprocal;
        out[i + 3] = s3 * reciprocal;
    }
#endif
    for (; i < n; ++i) {
        double sum = 0.0;
        for (const double* x : members) sum += x[i];
        out[i] = sum * reciprocal;
    }
}

bool within_bounds(const std::vector<double>& x, const std::vector<double>& lower,
                   const std::vector<double>& upper) {
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!(lower[i] <= x[i] && x[i] <= upper[i])) return false;
    }
    return true;
}

// Puts the candidate in place of the member at `position` and moves it to its
// rank within the complex; equal values never pass each other. The rank is
// found first, comparing with the new value held in a register, and the
// points in between then shift by one place.
void replace_member(Population& population, std::size_t complex, std::size_t complexes,
                    std::size_t points_per_complex, std::size_t position,
                    const std::vector<double>& x, double f) {
    auto at = [&](std::size_t j) -> Point& {
        return population[member_index(complex, j, complexes)];
    };
    assign_point(at(position), x.data(), x.size(), f);
    const std::int64_t key = total_order_key(f);
    std::size_t rank = position;
    while (rank > 0 && key < total_order_key(at(rank - 1).f)) --rank;
    if (rank == position) {
        while (rank + 1 < points_per_complex && total_order_key(at(rank + 1).f) < key) ++rank;
    }
    if (rank == position) return;
    // Each point in between moves once, into the place the previous one left.
    Point moving = std::move(at(position));
    for (std::size_t j = position; j > rank; --j) at(j) = std::move(at(j - 1));
    for (std::size_t j = position; j < rank; ++j) at(j) = std::move(at(j + 1));
    at(rank) = std::move(moving);
}

}  // namespace

void CceStep::start(Population& population, std::size_t complex, std::size_t complexes,
                    const std::vector<double>& normalized_std, const CceStepContext& context) {
    const Config& config = context.config;
    CceWorkspace& ws = context.workspace;
    const std::size_t n = context.lower.size();
    const std::size_t s = config.simplex_size;
    if (ws.candidate.size() != n) {
        for (std::vector<double>* scratch : {&ws.worst, &ws.centroid, &ws.step, &ws.candidate})
            scratch->resize(n);
    }
    population_ = &population;
    complex_ = complex;
    complexes_ = complexes;
    normalized_std_ = &normalized_std;
    context_ = &context;
    phase_ = Phase::reflection;

    select_simplex(context.random, config.points_per_complex, s, ws);
    auto member = [&](std::size_t j) -> const Point& {
        return population[member_index(complex, ws.positions[j], complexes)];
    };

    const Point& worst_point = member(s - 1);
    worst_f_ = worst_point.f;
    std::copy(worst_point.x.begin(), worst_point.x.end(), ws.worst.begin());
    ws.members.resize(s - 1);
    for (std::size_t j = 0; j + 1 < s; ++j) ws.members[j] = member(j).x.data();
    compute_centroid(ws.members, n, ws.centroid);
    focus_ = member(0).x.data();

    // Reflection of the worst point through the centroid of the others.
    for (std::size_t i = 0; i < n; ++i) {
        ws.step[i] = ws.centroid[i] - ws.worst[i];
        ws.candidate[i] = (ws.step[i] + ws.step[i]) + ws.worst[i];
    }
    if (!within_bounds(ws.candidate, context.lower, context.upper))
        gaussian_point(context.random, focus_, normalized_std, context.lower, context.upper,
                       ws.candidate);
}

void CceStep::accept(double f) {
    const CceStepContext& context = *context_;
    const CceWorkspace& ws = context.workspace;
    replace_member(*population_, complex_, complexes_, context.config.points_per_complex,
                   ws.positions[context.config.simplex_size - 1], ws.candidate, f);
}

CceStep::After CceStep::tell(double f, std::size_t evaluations) {
    const CceStepContext& context = *context_;
    CceWorkspace& ws = context.workspace;
    if (!std::isfinite(f)) return After::failed;
    if (phase_ == Phase::random_point || f <= worst_f_) {
        // The random point replaces the worst whatever its value.
        accept(f);
        return After::done;
    }
    if (evaluations >= context.config.max_evaluations) return After::done;
    if (phase_ == Phase::reflection) {
        // Contraction halfway toward the centroid.
        for (std::size_t i = 0; i < ws.candidate.size(); ++i)
            ws.candidate[i] = rounded(ws.step[i] * 0.5) + ws.worst[i];
        phase_ = Phase::contraction;
        return After::evaluate;
    }
    // Neither helped: a random point around the simplex's best point.
    gaussian_point(context.random, focus_, *normalized_std_, context.lower, context.upper,
                   ws.candidate);
    phase_ = Phase::random_point;
    return After::evaluate;
}

Result<std::size_t, MinimizeError> cce_step(Population& population, std::size_t complex,
                                            std::size_t complexes,
                                            const std::vector<double>& normalized_std,
                                            std::size_t evaluations, CceContext& context) {
    const CceStepContext step_context{context.config, context.lower, context.upper,
                                      context.random, context.workspace};
    CceStep step;
    step.start(population, complex, complexes, normalized_std, step_context);
    const double* candidate = context.workspace.candidate.data();
    const std::size_t n = context.lower.size();
    for (;;) {
        const double f = context.objective(candidate, n);
        ++evaluations;
        switch (step.tell(f, evaluations)) {
            case CceStep::After::evaluate:
                break;
            case CceStep::After::done:
                return evaluations;
            case CceStep::After::failed:
                return MinimizeError::non_finite_objective(f);
        }
    }
}

}  // namespace plexor
