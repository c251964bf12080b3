// The objective divided by a scale, as optim() applies `fnscale`: a negative
// scale turns a maximisation into the minimisation that the search makes.
#pragma once

#include <cstddef>

#include "objective.h"

namespace plexor {

class ScaledObjective {
public:
    ScaledObjective(ObjectiveFn inner, double scale) noexcept : inner_(inner), scale_(scale) {}

    // Division by one leaves every double as it is, so an unscaled search is
    // unchanged; non-finite values stay non-finite.
    double operator()(const double* x, std::size_t n) const { return inner_(x, n) / scale_; }

private:
    ObjectiveFn inner_;
    double scale_;
};

}  // namespace plexor
