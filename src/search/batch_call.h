// The user's batch `fn` as plexor(control = plexor_control(batch = TRUE))
// calls it: `fn(x, ...)` with x a matrix of one row per point and the
// parameters' names on its columns, giving one value per row. It is the
// fetcher of a batched source (core/objective/batched_source.h), so that the
// objective stack above takes the values one by one, as from a one-point fn.
#pragma once

#include <cstddef>

#include <Rinternals.h>

#include "core/objective/batched_source.h"
#include "plumbing/held_jump.h"
#include "plumbing/protection_registry.h"

namespace plexor {

class ObjectiveStack;

// Never raises, as ObjectiveCall: a condition that leaves `fn` is held in
// `jump` and every value of the batch is NaN; a value that is not a number
// per row makes every value NaN and is kept for the failure report, as is
// the first non-finite value of a batch.
class BatchCall final : public BatchFetcher {
public:
    BatchCall(SEXP fn, SEXP frame, SEXP names, HeldJump& jump);

    void fetch(const double* const* points, std::size_t count, std::size_t n,
               double* values) override;
    std::size_t answered_above() const override;

    // The stack whose log replay answers points without fn.
    void set_stack(const ObjectiveStack* stack) noexcept { stack_ = stack; }
    // list(what `fn` returned) at the last unusable value, or R_NilValue.
    SEXP unusable_value() const noexcept;

private:
    Held call_;
    Held unusable_;
    Held matrices_;  // fn's x of the last two sizes, filled again (batch_matrix.h)
    SEXP frame_;
    SEXP names_;
    HeldJump& jump_;
    const ObjectiveStack* stack_ = nullptr;
};

}  // namespace plexor
