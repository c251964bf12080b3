/*
 * Finds all eigenvalues and eigenvectors in two passes over the same storage. The input is copied
 * into the output matrix, the first pass turns that copy into an orthogonal transformation and
 * leaves a tridiagonal matrix in `d` and `e`, and the second pass rotates the columns of the
 * transformation while it drives `e` to negligible size. The passes must run in this order, since
 * the second starts from the layout of `d`, `e` and `v` that the first leaves behind.
 */
#include "core/algorithm/strict_fp.h"

#include "core/algorithm/symmetric_eigen.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

namespace plexor {
namespace {

using Matrix = std::vector<std::vector<double>>;
using Index = std::ptrdiff_t;

// sqrt(a^2 + b^2) without overflow or underflow, from correctly rounded
// operations only (std::hypot's last bit differs between C libraries).
double length(double a, double b) noexcept {
    const double big = std::max(std::fabs(a), std::fabs(b));
    // Two zeros would otherwise give 0/0 below. For 3 and 4, big is 4, the scaled values are 0.75
    // and 1, and 4 * sqrt(1.5625) is 5.
    if (big == 0.0) return 0.0;
    const double x = a / big;
    const double y = b / big;
    return big * std::sqrt(rounded(x * x) + rounded(y * y));
}

// Householder reduction of the symmetric matrix in `v` to tridiagonal form:
// the diagonal in `d`, the subdiagonal in e[1..n-1]; `v` becomes the
// orthogonal transformation.
void tridiagonalize(Matrix& v, std::vector<double>& d, std::vector<double>& e) {
    const Index n = static_cast<Index>(v.size());
    // `d` holds the row being eliminated, starting with the last. Only the lower triangle of `v`
    // is read as input, which leaves the upper one free for the reflection vectors.
    for (Index j = 0; j < n; ++j) d[j] = v[n - 1][j];
    for (Index i = n - 1; i > 0; --i) {
        double scale = 0.0;
        double h = 0.0;
        for (Index k = 0; k < i; ++k) scale += std::fabs(d[k]);
        // Nothing to eliminate in this row: h stays 0, and the accumulation below takes that as
        // "no reflection".
        if (scale == 0.0) {
            e[i] = d[i - 1];
            for (Index j = 0; j < i; ++j) {
                d[j] = v[i - 1][j];
                v[i][j] = 0.0;
                v[j][i] = 0.0;
            }
        } else {
            for (Index k = 0; k < i; ++k) {
                d[k] /= scale;
                h += rounded(d[k] * d[k]);
            }
            double f = d[i - 1];
            double g = std::sqrt(h);
            // g takes the sign opposite to f, so f - g cannot cancel. For the row (3, 4), scale is
            // 7, f is 4/7, g is -5/7 and e[i] is -5; h becomes 45/49, half the squared length of
            // the reflection vector (3/7, 9/7).
            if (f > 0.0) g = -g;
            e[i] = scale * g;
            h -= rounded(f * g);
            d[i - 1] = f - g;
            for (Index j = 0; j < i; ++j) e[j] = 0.0;
            // Builds the product of the remaining matrix and the vector `d` in `e`. Each entry
            // below the diagonal serves twice, for its own place and its mirror image, so `e` has
            // to start from zero.
            for (Index j = 0; j < i; ++j) {
                f = d[j];
                v[j][i] = f;
                g = e[j] + rounded(v[j][j] * f);
                for (Index k = j + 1; k <= i - 1; ++k) {
                    g += rounded(v[k][j] * d[k]);
                    e[k] += rounded(v[k][j] * f);
                }
                e[j] = g;
            }
            f = 0.0;
            for (Index j = 0; j < i; ++j) {
                e[j] /= h;
                f += rounded(e[j] * d[j]);
            }
            const double hh = f / (h + h);
            for (Index j = 0; j < i; ++j) e[j] -= rounded(hh * d[j]);
            for (Index j = 0; j < i; ++j) {
                f = d[j];
                g = e[j];
                for (Index k = j; k <= i - 1; ++k)
                    v[k][j] -= rounded(f * e[k]) + rounded(g * d[k]);
                // The columns still to come read `d` only from their own index on, so d[j] can
                // already take the next row's entry.
                d[j] = v[i - 1][j];
                v[i][j] = 0.0;
            }
        }
        // Not yet a diagonal entry: h is kept here for the accumulation, which divides by it.
        d[i] = h;
    }
    // Accumulate the transformations.
    for (Index i = 0; i < n - 1; ++i) {
        // Parks the finished diagonal entry in the last row, which the reflections below do not
        // touch, until the closing loop moves it to `d`.
        v[n - 1][i] = v[i][i];
        v[i][i] = 1.0;
        const double h = d[i + 1];
        if (h != 0.0) {
            for (Index k = 0; k <= i; ++k) d[k] = v[k][i + 1] / h;
            for (Index j = 0; j <= i; ++j) {
                double g = 0.0;
                for (Index k = 0; k <= i; ++k) g += rounded(v[k][i + 1] * v[k][j]);
                for (Index k = 0; k <= i; ++k) v[k][j] -= rounded(g * d[k]);
            }
        }
        for (Index k = 0; k <= i; ++k) v[k][i + 1] = 0.0;
    }
    for (Index j = 0; j < n; ++j) {
        d[j] = v[n - 1][j];
        v[n - 1][j] = 0.0;
    }
    v[n - 1][n - 1] = 1.0;
    e[0] = 0.0;
}

// The implicit QL method on the tridiagonal (d, e), applied to `v`.
bool diagonalize(Matrix& v, std::vector<double>& d, std::vector<double>& e) {
    const Index n = static_cast<Index>(v.size());
    // Shifts `e` down by one, so that e[i] couples d[i] with d[i + 1].
    for (Index i = 1; i < n; ++i) e[i - 1] = e[i];
    e[n - 1] = 0.0;
    constexpr double eps = 2.220446049250313e-16;  // 2^-52
    constexpr int max_iterations = 60;
    double f = 0.0;
    double largest = 0.0;
    for (Index l = 0; l < n; ++l) {
        largest = std::max(largest, std::fabs(d[l]) + std::fabs(e[l]));
        // The block l..m ends at the first negligible coupling. With m == l, d[l] is already an
        // eigenvalue but for the shift.
        Index m = l;
        while (m < n - 1 && std::fabs(e[m]) > rounded(eps * largest)) ++m;
        if (m > l) {
            int iterations = 0;
            do {
                if (++iterations > max_iterations) return false;
                double g = d[l];
                // The shift comes from the leading 2 by 2 block. For d = (2, 2) and e = 1, p is 0
                // and r is 1, so h is 1; the sweep leaves d = (0, 2), and adding the shift back
                // gives 1 and 3.
                double p = (d[l + 1] - g) / (2.0 * e[l]);
                double r = length(p, 1.0);
                // With the sign of p, r cannot cancel it, and p + r is never zero.
                if (p < 0.0) r = -r;
                d[l] = e[l] / (p + r);
                d[l + 1] = e[l] * (p + r);
                const double dl1 = d[l + 1];
                double h = g - d[l];
                for (Index i = l + 2; i < n; ++i) d[i] -= h;
                // f sums the shifts taken off the entries from l on. It is kept from one l to the
                // next, and each d[l] gets it back once its block has converged.
                f += h;
                p = d[m];
                double c = 1.0, c2 = 1.0, c3 = 1.0;
                // Saved now because the sweep overwrites e[l + 1].
                const double el1 = e[l + 1];
                double s = 0.0, s2 = 0.0;
                for (Index i = m - 1; i >= l; --i) {
                    c3 = c2;
                    c2 = c;
                    s2 = s;
                    g = c * e[i];
                    h = c * p;
                    r = length(p, e[i]);
                    e[i + 1] = s * r;
                    s = e[i] / r;
                    c = p / r;
                    p = rounded(c * d[i]) - rounded(s * g);
                    d[i + 1] = h + rounded(s * (rounded(c * g) + rounded(s * d[i])));
                    // The same rotation on columns i and i + 1 of `v` keeps the eigenvectors in
                    // step with `d`.
                    for (std::vector<double>& row : v) {
                        h = row[i + 1];
                        row[i + 1] = rounded(s * row[i]) + rounded(c * h);
                        row[i] = rounded(c * row[i]) - rounded(s * h);
                    }
                }
                p = -s * s2 * c3 * el1 * e[l] / dl1;
                e[l] = s * p;
                d[l] = c * p;
            } while (std::fabs(e[l]) > rounded(eps * largest));
        }
        d[l] += f;
        e[l] = 0.0;
    }
    return true;
}

}  // namespace

bool symmetric_eigen(const Matrix& a, Matrix& vectors, std::vector<double>& values) {
    const std::size_t n = a.size();
    vectors = a;
    values.assign(n, 0.0);
    // Both passes index row n - 1, so an empty matrix has to return here.
    if (n == 0) return true;
    std::vector<double> off_diagonal(n, 0.0);
    tridiagonalize(vectors, values, off_diagonal);
    return diagonalize(vectors, values, off_diagonal);
}

}  // namespace plexor
