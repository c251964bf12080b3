/*
 * Turns one loop of the serial search into single-point requests. complex_, steps_ and in_step_
 * record how far the loop has come: begin resets them, next starts a step when none is open and
 * asks for its candidate, and tell_value passes the answer to that step. reserve has to come
 * before the first next, since the candidate lives in workspace_.
 */
#include "core/algorithm/strict_fp.h"

#include "core/drivers/serial_evolution.h"

#include <stdexcept>

namespace plexor {

SerialEvolution::SerialEvolution(const Config& config, const std::vector<double>& lower,
                                 const std::vector<double>& upper, PortableRandom& random)
    : config_(config), context_{config, lower, upper, random, workspace_} {}

std::unique_ptr<LoopEvolution> SerialEvolution::make(const Config& config,
                                                     const std::vector<double>& lower,
                                                     const std::vector<double>& upper,
                                                     PortableRandom& random) {
    return std::make_unique<SerialEvolution>(config, lower, upper, random);
}

void SerialEvolution::reserve(std::size_t n, std::size_t) {
    // Assigned in place, because context_ was built with this same workspace_ member.
    workspace_ = CceWorkspace(n, config_.points_per_complex);
}

std::size_t SerialEvolution::reserve_bytes(std::size_t n) const noexcept {
    return workspace_bytes(n, config_.points_per_complex);
}

void SerialEvolution::begin(const LoopView& loop) {
    population_ = &loop.population;
    complexes_ = loop.complexes;
    normalized_std_ = &loop.stats.normalized_std;
    // Kept as a pointer so that tell_value counts directly in the search's own total.
    evaluations_ = &loop.evaluations;
    complex_ = 0;
    steps_ = 0;
    in_step_ = false;
}

bool SerialEvolution::next(SearchRequest& request) {
    if (!in_step_) {
        // The complexes one after the other, and in each its steps, only
        // while budget is left; the population is not re-sorted in between.
        const std::size_t budget = config_.max_evaluations;
        for (;;) {
            // The budget is tested only between steps; while a step is open, next skips this and
            // the step goes on.
            if (!(complex_ < complexes_ && *evaluations_ < budget)) return false;
            // With 2 complexes and 3 steps each, the order is steps 0, 1, 2 of complex 0, then the
            // same of complex 1, then false.
            if (steps_ < config_.evolution_steps && *evaluations_ < budget) break;
            ++complex_;
            steps_ = 0;
        }
        step_.start(*population_, complex_, complexes_, *normalized_std_, context_);
        in_step_ = true;
    }
    request.kind = SearchRequest::Kind::evaluate_point;
    request.point = workspace_.candidate.data();
    return true;
}

std::optional<MinimizeError> SerialEvolution::tell_value(double f) {
    // Raised before the step sees the value, so a failing call is counted too.
    ++*evaluations_;
    switch (step_.tell(f, *evaluations_)) {
        case CceStep::After::evaluate:
            // The step wants another value: in_step_ stays true, and next hands out the candidate
            // without starting anew.
            break;
        case CceStep::After::done:
            in_step_ = false;
            ++steps_;
            break;
        case CceStep::After::failed:
            in_step_ = false;
            return MinimizeError::non_finite_objective(f);
    }
    return std::nullopt;
}

std::optional<MinimizeError> SerialEvolution::tell_results(std::vector<ComplexTaskResult>&) {
    throw std::logic_error("the serial search runs no tasks");
}

}  // namespace plexor
