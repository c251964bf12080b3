#include "core/algorithm/strict_fp.h"

#include "core/drivers/local_cmaes.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numeric>

#include "core/algorithm/random.h"
#include "core/algorithm/stream_seed.h"
#include "core/algorithm/symmetric_eigen.h"

namespace plexor {
namespace {

using Matrix = std::vector<std::vector<double>>;

// The coordinate `m + step` strictly inside (0, 1), or halfway from `m` to
// the bound it would reach or pass; `m` itself lies strictly inside.
double inside(double m, double step) noexcept {
    // With m = 0.9 and step = 0.3 the sum 1.2 passes the bound 1, so the result is 0.95. When m is
    // so close to the bound that halfway rounds onto it, m is returned.
    const double x = m + step;
    if (0.0 < x && x < 1.0) return x;
    const double bound = step > 0.0 ? 1.0 : 0.0;
    const double halfway = m + rounded((bound - m) * 0.5);
    return 0.0 < halfway && halfway < 1.0 ? halfway : m;
}

}  // namespace

std::int32_t local_cmaes_seed(std::int32_t seed, std::size_t polish) noexcept {
    // The shift is done in std::size_t because 1 << 31 does not fit a 32-bit int.
    return stream_seed(seed, 0, (std::size_t{1} << 31) + polish);
}

Result<PolishOutcome, MinimizeError> local_cmaes(ObjectiveFn objective,
                                                 const std::vector<double>& lower,
                                                 const std::vector<double>& upper,
                                                 const std::vector<double>& start, double start_f,
                                                 std::size_t max_evaluations, std::int32_t seed) {
    const std::size_t n = start.size();
    PolishOutcome best{start, start_f, 0};
    if (n == 0) return best;
    const double dn = static_cast<double>(n);

    // The strategy's constants, as Hansen's tutorial sets them.
    const std::size_t lambda = 4 + static_cast<std::size_t>(std::floor(3.0 * std::log(dn)));
    const std::size_t mu = lambda / 2;
    std::vector<double> weights(mu);
    for (std::size_t i = 0; i < mu; ++i)
        weights[i] = std::log(static_cast<double>(mu) + 0.5) - std::log(static_cast<double>(i + 1));
    const double weight_sum = std::accumulate(weights.begin(), weights.end(), 0.0);
    double square_sum = 0.0;
    for (double& w : weights) {
        w /= weight_sum;
        square_sum += rounded(w * w);
    }
    const double mueff = 1.0 / square_sum;
    const double cc = (4.0 + mueff / dn) / (dn + 4.0 + rounded(2.0 * mueff) / dn);
    const double cs = (mueff + 2.0) / (dn + mueff + 5.0);
    const double c1 = 2.0 / (rounded((dn + 1.3) * (dn + 1.3)) + mueff);
    const double cmu = std::min(1.0 - c1, 2.0 * (mueff - 2.0 + 1.0 / mueff) /
                                              (rounded((dn + 2.0) * (dn + 2.0)) + mueff));
    const double damps =
        1.0 + rounded(2.0 * std::max(0.0, std::sqrt((mueff - 1.0) / (dn + 1.0)) - 1.0)) + cs;
    const double chi_n = std::sqrt(dn) * (1.0 - 1.0 / (4.0 * dn) + 1.0 / (21.0 * dn * dn));
    const double cs_path = std::sqrt(rounded(cs * (2.0 - cs)) * mueff);
    const double cc_path = std::sqrt(rounded(cc * (2.0 - cc)) * mueff);
    // Generations between eigen decompositions (Hansen's lazy update, which
    // is every generation below some 100 parameters for this population),
    // and without a new best generation before the phase stops. A phase
    // that has settled (its generation's values spread over at most
    // kLocalCmaesSettled of the first generation's spread: a minimum found)
    // stops after 10 + 30 n / lambda such generations; one still learning
    // stops only after Hansen's stagnation window, 100 + 100 n^1.5 / lambda.
    // On an ill-conditioned basin (BBOB's discus at n = 20) the best value
    // stalls for a few hundred generations while the covariance learns the
    // short axis, and the short window alone ended the phase there, far from
    // the minimum; the long one alone spent a small budget's restarts on
    // minima already found. Both tests compare values with values, so they
    // do not depend on where zero is.
    const std::size_t eigen_every = std::max<std::size_t>(
        1, static_cast<std::size_t>(1.0 / ((c1 + cmu) * dn * 10.0)));
    const std::size_t patience =
        100 + static_cast<std::size_t>(std::ceil(rounded(100.0 * dn * std::sqrt(dn)) / lambda));
    const std::size_t settle_patience =
        10 + static_cast<std::size_t>(std::ceil(30.0 * dn / lambda));

    std::vector<double> width(n);
    std::vector<double> mean(n);
    for (std::size_t i = 0; i < n; ++i) {
        width[i] = upper[i] - lower[i];
        mean[i] = (start[i] - lower[i]) / width[i];
        // A start on a bound moves inside, as every sampled point must be.
        if (!(0.0 < mean[i] && mean[i] < 1.0)) mean[i] = mean[i] <= 0.0 ? 1e-12 : 1.0 - 1e-12;
    }
    double sigma = kLocalCmaesStep;
    Matrix covariance(n, std::vector<double>(n, 0.0));
    for (std::size_t i = 0; i < n; ++i) covariance[i][i] = 1.0;
    Matrix basis;
    std::vector<double> scales(n, 1.0);  // square roots of the eigenvalues
    std::vector<double> sigma_path(n, 0.0), covariance_path(n, 0.0);
    PortableRandom random(seed);

    std::vector<std::vector<double>> steps(lambda, std::vector<double>(n));
    std::vector<std::vector<double>> scaled_points(lambda, std::vector<double>(n));
    std::vector<double> values(lambda);
    std::vector<std::size_t> order(lambda);
    std::vector<double> point(n), z(n), old_mean(n), shift(n), whitened(n);
    // The best value of any generation so far: the phase stops when no
    // generation has beaten it for `patience` generations (the start's own
    // value may stay ahead while the steps shrink towards its scale).
    double best_generation = std::numeric_limits<double>::infinity();
    std::size_t since_improvement = 0;
    double first_spread = 0.0;

    for (std::size_t generation = 0;; ++generation) {
        if (generation % eigen_every == 0) {
            std::vector<double> eigenvalues;
            // Iterations that do not converge leave nothing to sample from.
            if (!symmetric_eigen(covariance, basis, eigenvalues)) return best;
            double largest = 0.0;
            for (double& value : eigenvalues) {
                value = std::max(value, 0.0);
                largest = std::max(largest, value);
            }
            // Too ill-conditioned to go on: the valley is resolved.
            for (std::size_t i = 0; i < n; ++i) {
                if (eigenvalues[i] <= largest * 1e-14) return best;
                scales[i] = std::sqrt(eigenvalues[i]);
            }
        }
        double longest = 0.0;
        for (std::size_t i = 0; i < n; ++i)
            longest = std::max(longest, std::sqrt(covariance[i][i]));
        if (rounded(sigma * longest) < kLocalCmaesTolerance) return best;

        for (std::size_t k = 0; k < lambda; ++k) {
            if (best.evaluations >= max_evaluations) return best;
            for (std::size_t i = 0; i < n; ++i)
                z[i] = rounded(scales[i] * static_cast<double>(random.gaussian()));
            for (std::size_t i = 0; i < n; ++i) {
                double y = 0.0;
                for (std::size_t j = 0; j < n; ++j) y += rounded(basis[i][j] * z[j]);
                const double x = inside(mean[i], rounded(sigma * y));
                scaled_points[k][i] = x;
                steps[k][i] = (x - mean[i]) / sigma;
                point[i] = lower[i] + rounded(x * width[i]);
                // Rounding back to the model's scale may land on a bound.
                if (!(lower[i] < point[i] && point[i] < upper[i]))
                    point[i] = lower[i] + rounded(mean[i] * width[i]);
            }
            ++best.evaluations;
            const double f = objective(point.data(), n);
            if (!std::isfinite(f)) {
                MinimizeError error = MinimizeError::non_finite_objective(f);
                error.in_polish = true;
                return error;
            }
            values[k] = f;
            if (f < best.best_f) {
                best.best_f = f;
                best.best_x = point;
            }
        }

        std::iota(order.begin(), order.end(), std::size_t{0});
        std::stable_sort(order.begin(), order.end(),
                         [&](std::size_t a, std::size_t b) { return values[a] < values[b]; });

        old_mean = mean;
        for (std::size_t i = 0; i < n; ++i) {
            double m = 0.0;
            for (std::size_t r = 0; r < mu; ++r) m += rounded(weights[r] * scaled_points[order[r]][i]);
            if (0.0 < m && m < 1.0) mean[i] = m;
            shift[i] = (mean[i] - old_mean[i]) / sigma;
        }
        // C^(-1/2) shift = B D^-1 B' shift.
        for (std::size_t j = 0; j < n; ++j) {
            double projected = 0.0;
            for (std::size_t i = 0; i < n; ++i) projected += rounded(basis[i][j] * shift[i]);
            z[j] = projected / scales[j];
        }
        double path_norm = 0.0;
        for (std::size_t i = 0; i < n; ++i) {
            double w = 0.0;
            for (std::size_t j = 0; j < n; ++j) w += rounded(basis[i][j] * z[j]);
            whitened[i] = w;
            sigma_path[i] = rounded((1.0 - cs) * sigma_path[i]) + rounded(cs_path * whitened[i]);
            path_norm += rounded(sigma_path[i] * sigma_path[i]);
        }
        path_norm = std::sqrt(path_norm);
        const double decay = 1.0 - std::pow(1.0 - cs, 2.0 * static_cast<double>(generation + 1));
        const bool hsig = path_norm / std::sqrt(decay) / chi_n < 1.4 + 2.0 / (dn + 1.0);
        for (std::size_t i = 0; i < n; ++i)
            covariance_path[i] = rounded((1.0 - cc) * covariance_path[i]) +
                                 (hsig ? rounded(cc_path * shift[i]) : 0.0);
        const double kept = 1.0 - c1 - cmu;
        const double lost = hsig ? 0.0 : rounded(cc * (2.0 - cc));
        for (std::size_t i = 0; i < n; ++i) {
            for (std::size_t j = 0; j <= i; ++j) {
                double rank_mu = 0.0;
                for (std::size_t r = 0; r < mu; ++r)
                    rank_mu += rounded(weights[r] * rounded(steps[order[r]][i] * steps[order[r]][j]));
                const double rank_one =
                    rounded(covariance_path[i] * covariance_path[j]) + rounded(lost * covariance[i][j]);
                const double c = rounded(kept * covariance[i][j]) + rounded(c1 * rank_one) +
                                 rounded(cmu * rank_mu);
                covariance[i][j] = c;
                covariance[j][i] = c;
            }
        }
        sigma *= std::exp((cs / damps) * (path_norm / chi_n - 1.0));

        const double spread = values[order[lambda - 1]] - values[order[0]];
        if (generation == 0) first_spread = spread;
        if (values[order[0]] < best_generation) {
            best_generation = values[order[0]];
            since_improvement = 0;
        } else if (++since_improvement >= patience ||
                   (since_improvement >= settle_patience &&
                    spread <= kLocalCmaesSettled * first_spread)) {
            return best;
        }
    }
}

}  // namespace plexor
