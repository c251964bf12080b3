// Values computed elsewhere (by a worker of a cluster), handed to the
// objective stack in the order in which the search made the evaluations, so
// that the layers above (the evaluation log, the kept evaluations, scaling,
// the best point so far) see every evaluation exactly as if it had been made
// here. With no value supplied, the inner objective is called.
#pragma once

#include <cstddef>

#include "objective.h"

namespace plexor {

class SuppliedObjective {
public:
    explicit SuppliedObjective(ObjectiveFn inner) noexcept : inner_(inner) {}

    // The value of the next evaluation that reaches this layer.
    void supply(double value) noexcept {
        value_ = value;
        supplied_ = true;
    }

    double operator()(const double* x, std::size_t n) {
        if (!supplied_) return inner_(x, n);
        supplied_ = false;
        return value_;
    }

private:
    ObjectiveFn inner_;
    double value_ = 0.0;
    bool supplied_ = false;
};

}  // namespace plexor
