/*
 * Runs a bounded simplex descent from a point whose value is already known. It builds n neighbours
 * around the start, then in each round ranks the vertices and either replaces the worst or shrinks
 * the others towards the best. Objective calls all go through one evaluator that clips the point
 * in place, counts the call and remembers a non-finite value. An empty answer thus means a spent
 * budget or a failure, and the code that forms the outcome tells them apart.
 */
#include "strict_fp.h"

#include "polish.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

namespace plexor {
namespace {

struct Vertex {
    std::vector<double> x;
    double f = 0.0;
};

// The simplex and its budget; every trial point is clipped and counted here.
class Simplex {
public:
    // The bounds are held by reference and must outlive the simplex.
    Simplex(ObjectiveFn objective, const std::vector<double>& lower,
            const std::vector<double>& upper, std::size_t budget)
        : objective_(objective), lower_(lower), upper_(upper), budget_(budget) {}

    bool spent() const noexcept { return evaluations_ >= budget_; }
    std::size_t evaluations() const noexcept { return evaluations_; }

    // Clips `x` into the bounds and evaluates it. Empty when the budget is
    // spent; a non-finite value is kept in `failure`.
    std::optional<double> evaluate(std::vector<double>& x) {
        // Checked before clipping and counting, so a refused point is left as it was and the count
        // cannot pass the budget.
        if (spent()) return std::nullopt;
        // Clips the caller's own vector, so the vertex stored afterwards is exactly the point that
        // was evaluated.
        for (std::size_t k = 0; k < x.size(); ++k) x[k] = std::clamp(x[k], lower_[k], upper_[k]);
        ++evaluations_;
        const double f = objective_(x.data(), x.size());
        if (!std::isfinite(f)) {
            failure_ = f;
            return std::nullopt;
        }
        return f;
    }

    std::optional<double> failure() const noexcept { return failure_; }

private:
    ObjectiveFn objective_;
    const std::vector<double>& lower_;
    const std::vector<double>& upper_;
    std::size_t budget_;
    std::size_t evaluations_ = 0;
    std::optional<double> failure_;
};

// The point c + t (from - c), each coordinate's product rounded on its own.
void along(const std::vector<double>& c, const std::vector<double>& from, double t,
           std::vector<double>& out) {
    // With c = 2 and from = 5, t = -1 gives -1 (reflection), -2 gives -4 (expansion) and 0.5 gives
    // 3.5 (contraction). Each coordinate is read before it is written, so out may be the same
    // vector as from, as the shrink step needs.
    for (std::size_t k = 0; k < c.size(); ++k) out[k] = c[k] + rounded(t * (from[k] - c[k]));
}

// Stable: of equal values the earlier vertex ranks first.
void rank(std::vector<Vertex>& vertices) {
    std::stable_sort(vertices.begin(), vertices.end(),
                     [](const Vertex& a, const Vertex& b) { return a.f < b.f; });
}

// Expects ranked vertices, since it takes the first as the best. On bounds 0 to 10 every
// coordinate must lie within 1e-9 of it; a coordinate of zero width passes only when equal.
bool collapsed(const std::vector<Vertex>& vertices, const std::vector<double>& lower,
               const std::vector<double>& upper) {
    const std::vector<double>& best = vertices.front().x;
    for (std::size_t i = 1; i < vertices.size(); ++i) {
        for (std::size_t k = 0; k < best.size(); ++k) {
            if (std::fabs(vertices[i].x[k] - best[k]) > kPolishTolerance * (upper[k] - lower[k]))
                return false;
        }
    }
    return true;
}

}  // namespace

Result<PolishOutcome, MinimizeError> polish(ObjectiveFn objective, const std::vector<double>& lower,
                                            const std::vector<double>& upper,
                                            const std::vector<double>& start, double start_f,
                                            std::size_t max_evaluations) {
    const std::size_t n = start.size();
    Simplex simplex(objective, lower, upper, max_evaluations);
    std::vector<Vertex> vertices;
    vertices.reserve(n + 1);
    vertices.push_back(Vertex{start, start_f});
    // A failure takes precedence over any vertex found so far. Ranking again is needed because the
    // newest vertices may not be in order yet.
    auto outcome = [&]() -> Result<PolishOutcome, MinimizeError> {
        if (std::optional<double> failure = simplex.failure())
            return MinimizeError::non_finite_objective(*failure);
        rank(vertices);
        return PolishOutcome{vertices.front().x, vertices.front().f, simplex.evaluations()};
    };

    for (std::size_t k = 0; k < n; ++k) {
        std::vector<double> x = start;
        const double step = rounded(kPolishStep * (upper[k] - lower[k]));
        // On bounds 0 to 10 the step is 0.01: a start at 9.995 would reach 10.005, so it moves
        // down to 9.985.
        x[k] = start[k] + step > upper[k] ? start[k] - step : start[k] + step;
        std::optional<double> f = simplex.evaluate(x);
        // A budget below n ends here with a partial simplex; a budget of 0 returns the start
        // itself.
        if (!f) return outcome();
        vertices.push_back(Vertex{std::move(x), *f});
    }

    std::vector<double> centroid(n);
    std::vector<double> reflected(n);
    std::vector<double> trial(n);
    for (;;) {
        rank(vertices);
        if (simplex.spent() || collapsed(vertices, lower, upper)) return outcome();
        // Stays valid through the round, as the vector is resized only just before returning.
        Vertex& worst = vertices.back();
        for (std::size_t k = 0; k < n; ++k) {
            double sum = 0.0;
            // Runs over the first n of the n + 1 ranked vertices, leaving out the worst.
            for (std::size_t i = 0; i < n; ++i) sum += vertices[i].x[k];
            centroid[k] = sum / static_cast<double>(n);
        }
        along(centroid, worst.x, -1.0, reflected);
        std::optional<double> f_reflected = simplex.evaluate(reflected);
        if (!f_reflected) return outcome();

        if (*f_reflected < vertices.front().f) {
            along(centroid, worst.x, -2.0, trial);
            std::optional<double> f_expanded = simplex.evaluate(trial);
            // A budget spent by the reflection is no failure: the reflected point is still
            // accepted below, and the next round stops.
            if (!f_expanded && simplex.failure()) return outcome();
            if (f_expanded && *f_expanded < *f_reflected) {
                worst = Vertex{trial, *f_expanded};
            } else {
                worst = Vertex{reflected, *f_reflected};
            }
            continue;
        }
        // Index n - 1 is the second worst. A point no better than it would be the worst again, and
        // reflecting it would lead back towards the old one.
        if (*f_reflected < vertices[n - 1].f) {
            worst = Vertex{reflected, *f_reflected};
            continue;
        }
        // Contract: outside towards the reflected point when it beats the
        // worst vertex, inside towards the worst one otherwise.
        const bool outside = *f_reflected < worst.f;
        along(centroid, outside ? reflected : worst.x, 0.5, trial);
        std::optional<double> f_contracted = simplex.evaluate(trial);
        // Dropping the reflected point on a spent budget loses nothing, since it did not beat the
        // best vertex.
        if (!f_contracted) return outcome();
        if (outside ? *f_contracted <= *f_reflected : *f_contracted < worst.f) {
            worst = Vertex{trial, *f_contracted};
            continue;
        }
        // Shrink every vertex halfway towards the best one.
        const std::vector<double> best = vertices.front().x;
        for (std::size_t i = 1; i <= n; ++i) {
            along(best, vertices[i].x, 0.5, vertices[i].x);
            std::optional<double> f = simplex.evaluate(vertices[i].x);
            if (!f) {
                // The vertex moved but has no value: a spent budget keeps the
                // best, which never moved, so the outcome stands.
                if (simplex.failure()) return outcome();
                // Drops vertex i, whose value belongs to its old place, and the later ones, which
                // ranked no better than the best. Vertices already shrunk stay and may win.
                vertices.resize(i);
                return outcome();
            }
            vertices[i].f = *f;
        }
    }
}

}  // namespace plexor
