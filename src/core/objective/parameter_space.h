// The one mapping between the search's space and the model's parameters.
// The search moves the free parameters, each on its search scale (the log of
// a rate constant, the logit of a fraction), inside the box of its
// transformed bounds; the model gets every parameter, fixed ones included,
// on its own scale, integers rounded. Bounds that leave a parameter nothing
// to choose (lower == upper) fix it, as optim() does.
//
// A space without fixed, transformed or integer parameters is the identity:
// its search box is the model's box, double for double, and nothing is
// mapped, so that such a search is the search of the plain bounds.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "core/algorithm/result.h"

namespace plexor {

enum class ParameterScale { linear, log, logit };

// The names of the scales, in the enumeration's order, as a transform names them.
inline constexpr const char* kTransformNames[] = {"none", "log", "logit"};

// One parameter as the modeller writes it. `fixed` is NaN for a parameter
// that the search chooses.
struct ParameterDescription {
    double lower = 0.0;
    double upper = 0.0;
    double fixed = 0.0;
    ParameterScale scale = ParameterScale::linear;
    bool integer = false;
};

// Why a space was refused: which parameter (0-based, or the count for a rule
// of the whole space), which rule, and the values that break it, for the
// caller to word.
struct ParameterRefusal {
    std::size_t index = 0;
    std::string rule;
    std::vector<double> values;
    std::string message() const;
};

class ParameterSpace {
public:
    // The rules, in the order they are tested for each parameter:
    //   "bounds_not_finite", "lower_above_upper", "bounds_too_wide", "fixed_not_finite",
    //   "fixed_outside_bounds", "log_bounds_not_positive",
    //   "logit_bounds_outside_unit", "integer_logit", "integer_no_whole_number";
    // then for the whole space "all_fixed".
    static Result<ParameterSpace, ParameterRefusal> make(const std::vector<ParameterDescription>& parameters);

    bool identity() const noexcept { return identity_; }
    std::size_t model_size() const noexcept { return parameters_.size(); }
    std::size_t search_size() const noexcept { return free_.size(); }
    // The model's index of each free parameter, in the search's order.
    const std::vector<std::size_t>& free_indices() const noexcept { return free_; }
    const std::vector<ParameterDescription>& parameters() const noexcept { return parameters_; }
    bool fixed(std::size_t k) const noexcept { return fixed_[k]; }

    // The search's box: the free parameters' bounds on their search scale.
    const std::vector<double>& search_lower() const noexcept { return search_lower_; }
    const std::vector<double>& search_upper() const noexcept { return search_upper_; }

    // The whole model vector (model_size() values) of a search point
    // (search_size() values). Allocates nothing.
    void to_model(const double* y, double* x) const noexcept;
    std::vector<double> to_model(const std::vector<double>& y) const;
    // A model point's free parameters on their search scale (a start point).
    std::vector<double> to_search(const std::vector<double>& x) const;

private:
    std::vector<ParameterDescription> parameters_;
    std::vector<bool> fixed_;
    std::vector<std::size_t> free_;
    // The per-evaluation path reads only these: the fixed parameters'
    // places and values, and each free parameter's scale, rounding and the
    // bounds its model value is clamped to.
    std::vector<std::size_t> fixed_indices_;
    std::vector<double> fixed_values_;
    std::vector<ParameterScale> free_scales_;
    std::vector<char> free_integer_;
    std::vector<double> clamp_lower_;
    std::vector<double> clamp_upper_;
    bool free_linear_ = true;  // no transform and no integer among the free ones
    std::vector<double> search_lower_;
    std::vector<double> search_upper_;
    bool identity_ = true;
};

}  // namespace plexor
