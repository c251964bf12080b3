// What the search dumps share: the digest of the objective's calls, the
// objectives of their tables, and the printing of an outcome with doubles in
// hex. Each dump is a program of its own; builds with different compilers and
// flags must print exactly the same text.
#pragma once

#include <cinttypes>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "core/algorithm/options.h"
#include "core/algorithm/outcome.h"

namespace dump {

using plexor::SearchOptions;

// FNV-1a over the bit patterns of everything the core hands to the objective.
struct Digest {
    std::uint64_t state = 1469598103934665603ull;
    std::size_t calls = 0;
    void add(std::uint64_t bits) {
        for (int byte = 0; byte < 8; ++byte) {
            state ^= (bits >> (8 * byte)) & 0xffu;
            state *= 1099511628211ull;
        }
    }
    void add(double value) {
        std::uint64_t bits = 0;
        std::memcpy(&bits, &value, sizeof bits);
        add(bits);
    }
};

using Formula = std::function<double(const double*, std::size_t)>;

inline double sphere(const double* x, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += x[i] * x[i];
    return sum;
}

inline double rosenbrock(const double* x, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        const double a = x[i + 1] - x[i] * x[i];
        const double b = 1.0 - x[i];
        sum += 100.0 * a * a + b * b;
    }
    return n == 1 ? (1.0 - x[0]) * (1.0 - x[0]) : sum;
}

inline double rastrigin(const double* x, std::size_t n) {
    double sum = 10.0 * static_cast<double>(n);
    for (std::size_t i = 0; i < n; ++i) sum += x[i] * x[i] - 10.0 * std::cos(6.283185307179586 * x[i]);
    return sum;
}

// Plateaus: many equal values, so the order of ties is exercised.
inline double steps(const double* x, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += std::floor(std::fabs(x[i]));
    return sum;
}

// Only signed zeros and small integers: totalOrder puts -0 before +0.
inline double signed_zero(const double* x, std::size_t n) {
    const double level = std::floor(std::fabs(x[0]) * 0.5);
    if (level == 0.0) return n > 1 && x[1] < 0.0 ? -0.0 : 0.0;
    return level;
}

// Finite for every input, infinities and NaN included.
inline double squashed(const double* x, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += std::isnan(x[i]) ? 2.0 : std::atan(x[i]);
    return sum;
}

inline double scaled_sphere(const double* x, std::size_t n) {
    double sum = 0.0;
    for (std::size_t i = 0; i < n; ++i) sum += (x[i] * 1e-200) * (x[i] * 1e-200);
    return sum;
}

struct Problem {
    const char* name;
    Formula formula;
    double low;
    double high;
};

struct Variant {
    const char* name;
    std::function<void(SearchOptions&, std::size_t n)> apply;
};

inline std::string hex(double value) {
    char text[64];
    std::snprintf(text, sizeof text, "%a", value);
    return text;
}

inline std::string hex_vector(const std::vector<double>& values) {
    std::string text;
    for (double value : values) text += " " + hex(value);
    return text;
}

// Counts and digests every call, and returns `failure` at call `fail_at`
// (never when it is 0).
struct DigestedObjective {
    const Formula& formula;
    std::size_t fail_at;
    double failure;
    Digest digest;

    double operator()(const double* x, std::size_t n) {
        ++digest.calls;
        for (std::size_t i = 0; i < n; ++i) digest.add(x[i]);
        if (digest.calls == fail_at) return failure;
        return formula(x, n);
    }
};

inline void print_case(const std::string& name, const Digest& digest) {
    std::printf("case %s calls %zu digest %016" PRIx64 "\n", name.c_str(), digest.calls,
                digest.state);
}

inline void print_outcome(const char* termination, const plexor::MinimizeOutcome& outcome) {
    std::printf("  %s evaluations %zu loops %zu best_f %s best_x%s\n", termination,
                outcome.evaluations, outcome.loops, hex(outcome.best_f).c_str(),
                hex_vector(outcome.best_x).c_str());
    for (const plexor::LoopRecord& record : outcome.history) {
        std::printf("  %zu %zu %zu %s %s %s%s\n", record.loop_index, record.evaluations,
                    record.complexes, hex(record.best_f).c_str(), hex(record.worst_f).c_str(),
                    hex(record.geometric_range).c_str(), hex_vector(record.best_x).c_str());
    }
}

}  // namespace dump
