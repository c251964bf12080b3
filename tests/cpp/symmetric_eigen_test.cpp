/*
 * Checks an eigen-decomposition by its defining properties instead of by stored vectors, since
 * signs, order and the basis of a repeated eigenvalue are not unique. The inputs run from a single
 * number to generated matrices with widely spread scales, and the tolerances grow with their size.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "core/algorithm/symmetric_eigen.h"

namespace {

using Matrix = std::vector<std::vector<double>>;

// A covariance-like matrix: B' B + a ridge, from a fixed pseudo-random B,
// with the scales of its rows spread over `spread` orders of magnitude.
Matrix covariance_like(std::size_t n, double spread) {
    Matrix b(n, std::vector<double>(n));
    unsigned state = 12345u;
    for (std::size_t i = 0; i < n; ++i) {
        // The scale runs from 1 in the first row to 10^spread in the last, so 20 rows with spread
        // 3 end at 1000. The maximum avoids dividing by zero when n is 1.
        const double scale = std::pow(10.0, spread * static_cast<double>(i) / std::max<double>(1, n - 1));
        for (std::size_t j = 0; j < n; ++j) {
            state = state * 1103515245u + 12345u;
            // Dropping the low 8 bits of a 32-bit state leaves 24, so dividing by 2^24 and
            // subtracting a half gives values in [-0.5, 0.5).
            b[i][j] = scale * (static_cast<double>(state >> 8) / 16777216.0 - 0.5);
        }
    }
    Matrix a(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i)
        for (std::size_t j = 0; j < n; ++j) {
            for (std::size_t k = 0; k < n; ++k) a[i][j] += b[k][i] * b[k][j];
            if (i == j) a[i][j] += 1e-3;
        }
    return a;
}

TEST(SymmetricEigen, DecomposesSymmetricMatricesIntoOrthonormalVectors) {
    Matrix diagonal = {{3.0, 0.0, 0.0}, {0.0, 1e-6, 0.0}, {0.0, 0.0, 2.0}};
    Matrix repeated = {{2.0, 1.0, 1.0}, {1.0, 2.0, 1.0}, {1.0, 1.0, 2.0}};  // eigenvalues 4, 1, 1
    const std::vector<Matrix> cases = {{{5.0}},
                                       {{2.0, 1.0}, {1.0, 2.0}},
                                       diagonal,
                                       repeated,
                                       covariance_like(7, 0.0),
                                       covariance_like(20, 3.0),
                                       covariance_like(40, 2.0)};
    for (const Matrix& a : cases) {
        const std::size_t n = a.size();
        // The largest absolute entry makes the residual bound relative: for the 2 by 2 case it is
        // 1e-12 * 2 * 2 = 4e-12.
        double norm = 0.0;
        for (const auto& row : a)
            for (double x : row) norm = std::max(norm, std::fabs(x));
        Matrix vectors;
        std::vector<double> values;
        ASSERT_TRUE(plexor::symmetric_eigen(a, vectors, values)) << "n = " << n;
        ASSERT_EQ(values.size(), n);
        for (std::size_t p = 0; p < n; ++p) {
            // A v = lambda v, and V'V = I.
            for (std::size_t i = 0; i < n; ++i) {
                double av = 0.0;
                // Eigenvectors are the columns: the second index picks the vector that belongs to
                // values[p].
                for (std::size_t j = 0; j < n; ++j) av += a[i][j] * vectors[j][p];
                EXPECT_NEAR(av, values[p] * vectors[i][p], 1e-12 * norm * n) << "n = " << n;
            }
            for (std::size_t q = 0; q < n; ++q) {
                double dot = 0.0;
                for (std::size_t i = 0; i < n; ++i) dot += vectors[i][p] * vectors[i][q];
                EXPECT_NEAR(dot, p == q ? 1.0 : 0.0, 1e-12 * n) << "n = " << n;
            }
        }
    }
    Matrix vectors;
    std::vector<double> values;
    ASSERT_TRUE(plexor::symmetric_eigen(repeated, vectors, values));
    // Sorting keeps the check independent of the order in which eigenvalues are returned.
    std::sort(values.begin(), values.end());
    EXPECT_NEAR(values[0], 1.0, 1e-14);
    EXPECT_NEAR(values[1], 1.0, 1e-14);
    EXPECT_NEAR(values[2], 4.0, 1e-14);
}

}  // namespace
