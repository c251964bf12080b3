/*
 * Maps points between the search's box and the model's parameters. The factory checks each
 * description, splits the parameters into fixed and free, and lays out what an evaluation needs in
 * parallel arrays, those of the free ones indexed by search position. The mappings then rely on
 * these arrays and do not check the length of their input. Bounds go forward to the search scale
 * once; each point comes back through the inverse and is clamped in model units where rounding
 * could carry it outside.
 */
#include "core/algorithm/strict_fp.h"

#include "core/objective/parameter_space.h"

#include <algorithm>
#include <cmath>
#include <sstream>

#include "core/algorithm/number_format.h"

namespace plexor {

namespace {

// The search scale of a model value.
double forward(ParameterScale scale, double x) noexcept {
    // The logit of 0.5 is log(0.5 / 0.5) = 0, and the inverse takes 0 back to 1 / (1 + 1) = 0.5.
    switch (scale) {
        case ParameterScale::log: return std::log(x);
        case ParameterScale::logit: return std::log(x / (1.0 - x));
        case ParameterScale::linear: break;
    }
    return x;
}

// The model value of a search value; exp and the logistic function may
// round a bound's image past the bound, which the caller clamps.
double inverse(ParameterScale scale, double y) noexcept {
    switch (scale) {
        case ParameterScale::log: return std::exp(y);
        case ParameterScale::logit: return 1.0 / (1.0 + std::exp(-y));
        case ParameterScale::linear: break;
    }
    return y;
}

// An integer parameter's search range reaches half a step beyond its
// outermost whole numbers, so that every whole number in its bounds is as
// likely as the next to be drawn.
double widened_lower(const ParameterDescription& p) { return std::ceil(p.lower) - 0.5; }
double widened_upper(const ParameterDescription& p) { return std::floor(p.upper) + 0.5; }

ParameterRefusal refuse(std::size_t k, const char* rule, std::vector<double> values) {
    return ParameterRefusal{k, rule, std::move(values)};
}

}  // namespace

std::string ParameterRefusal::message() const {
    std::ostringstream text;
    text << "parameter " << (index + 1) << ": " << rule;
    for (double v : values) text << " " << format_plain(v);
    return text.str();
}

Result<ParameterSpace, ParameterRefusal> ParameterSpace::make(
    const std::vector<ParameterDescription>& parameters) {
    ParameterSpace space;
    space.parameters_ = parameters;
    space.fixed_.assign(parameters.size(), false);
    for (std::size_t k = 0; k < parameters.size(); ++k) {
        // Refers to the space's own copy, so a value fixed below because the bounds are equal also
        // shows in parameters().
        ParameterDescription& p = space.parameters_[k];
        // Comes first because the comparisons that follow would let a NaN bound through.
        if (!std::isfinite(p.lower) || !std::isfinite(p.upper))
            return refuse(k, "bounds_not_finite", {p.lower, p.upper});
        if (p.lower > p.upper) return refuse(k, "lower_above_upper", {p.lower, p.upper});
        // A width beyond the largest double would place every point at Inf.
        if (!std::isfinite(p.upper - p.lower)) return refuse(k, "bounds_too_wide", {p.lower, p.upper});
        // Bounds that leave nothing to choose fix the parameter.
        if (std::isnan(p.fixed) && p.lower == p.upper) p.fixed = p.lower;
        // A fixed parameter leaves the loop here, before the scale and integer rules: a log
        // parameter fixed at 0 is accepted, since its logarithm is never taken.
        if (!std::isnan(p.fixed)) {
            if (!std::isfinite(p.fixed)) return refuse(k, "fixed_not_finite", {p.fixed});
            if (p.fixed < p.lower || p.fixed > p.upper)
                return refuse(k, "fixed_outside_bounds", {p.fixed, p.lower, p.upper});
            space.fixed_[k] = true;
            space.identity_ = false;
            space.fixed_indices_.push_back(k);
            space.fixed_values_.push_back(p.fixed);
            continue;
        }
        if (p.scale == ParameterScale::log && !(p.lower > 0.0))
            return refuse(k, "log_bounds_not_positive", {p.lower, p.upper});
        if (p.scale == ParameterScale::logit && !(p.lower > 0.0 && p.upper < 1.0))
            return refuse(k, "logit_bounds_outside_unit", {p.lower, p.upper});
        if (p.integer && p.scale == ParameterScale::logit)
            return refuse(k, "integer_logit", {p.lower, p.upper});
        // Bounds 2.2 and 2.8 give ceil 3 above floor 2, so no whole number lies between them.
        if (p.integer && std::ceil(p.lower) > std::floor(p.upper))
            return refuse(k, "integer_no_whole_number", {p.lower, p.upper});
        // Fixed parameters clear only identity_; free_linear_ stays true for them, so to_model can
        // still copy the free values unchanged.
        if (p.scale != ParameterScale::linear || p.integer) {
            space.identity_ = false;
            space.free_linear_ = false;
        }
        space.free_.push_back(k);
        space.free_scales_.push_back(p.scale);
        space.free_integer_.push_back(p.integer ? 1 : 0);
        // For integer bounds 1.2 and 3.7 the clamp range is 2 to 3 while the search range is 1.5
        // to 3.5. On a log scale the lower bound is positive, so its ceiling is at least 1 and the
        // widened bound at least 0.5, which keeps the logarithm finite.
        space.clamp_lower_.push_back(p.integer ? std::ceil(p.lower) : p.lower);
        space.clamp_upper_.push_back(p.integer ? std::floor(p.upper) : p.upper);
        const double lower = p.integer ? widened_lower(p) : p.lower;
        const double upper = p.integer ? widened_upper(p) : p.upper;
        space.search_lower_.push_back(forward(p.scale, lower));
        space.search_upper_.push_back(forward(p.scale, upper));
    }
    if (space.free_.empty()) return refuse(parameters.size(), "all_fixed", {});
    return space;
}

// Each model index is either fixed or free, so the two passes together write all of x. The fixed
// values are written before y is read, so x and y must not overlap.
void ParameterSpace::to_model(const double* y, double* x) const noexcept {
    for (std::size_t i = 0; i < fixed_indices_.size(); ++i) x[fixed_indices_[i]] = fixed_values_[i];
    if (free_linear_) {
        for (std::size_t j = 0; j < free_.size(); ++j) x[free_[j]] = y[j];
        return;
    }
    for (std::size_t j = 0; j < free_.size(); ++j) {
        double value = inverse(free_scales_[j], y[j]);
        if (free_integer_[j]) {
            // Half away from zero, the same on every platform.
            value = std::round(value);
            // With a search range of 1.5 to 3.5, a draw of exactly 3.5 rounds to 4 and is brought
            // back to 3.
            value = std::clamp(value, clamp_lower_[j], clamp_upper_[j]);
        } else if (free_scales_[j] != ParameterScale::linear) {
            value = std::clamp(value, clamp_lower_[j], clamp_upper_[j]);
        }
        x[free_[j]] = value;
    }
}

std::vector<double> ParameterSpace::to_model(const std::vector<double>& y) const {
    std::vector<double> x(parameters_.size());
    to_model(y.data(), x.data());
    return x;
}

// Entries of x for fixed parameters are ignored, and integers are not rounded. Clamping puts an
// outlying start on the box's edge: a 0 on a log scale becomes minus infinity, then the lower
// search bound.
std::vector<double> ParameterSpace::to_search(const std::vector<double>& x) const {
    std::vector<double> y;
    y.reserve(free_.size());
    for (std::size_t j = 0; j < free_.size(); ++j) {
        const double value = forward(parameters_[free_[j]].scale, x[free_[j]]);
        y.push_back(std::clamp(value, search_lower_[j], search_upper_[j]));
    }
    return y;
}

}  // namespace plexor
