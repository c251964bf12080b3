// The independent-complex search's loop: one task per complex, each with its
// own stream and share of the budget, asked for all at once, so that the tasks
// can run anywhere and in any order; their results are merged back in
// complex order.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/algorithm/options.h"
#include "core/algorithm/random.h"
#include "core/drivers/complex_task.h"
#include "core/drivers/loop_evolution.h"

namespace plexor {

class IndependentEvolution final : public LoopEvolution {
public:
    IndependentEvolution(const Config& config, std::size_t n) : config_(config), n_(n) {}

    static std::unique_ptr<LoopEvolution> make(const Config& config,
                                               const std::vector<double>& lower,
                                               const std::vector<double>& upper,
                                               PortableRandom& random);

    void reserve(std::size_t, std::size_t) override {}
    std::size_t reserve_bytes(std::size_t) const noexcept override { return 0; }
    void begin(const LoopView& loop) override;
    bool next(SearchRequest& request) override;
    std::optional<MinimizeError> tell_value(double f) override;
    std::optional<MinimizeError> tell_results(std::vector<ComplexTaskResult>& results) override;

private:
    const Config& config_;
    std::size_t n_;
    Population* population_ = nullptr;
    std::size_t complexes_ = 0;
    std::size_t* evaluations_ = nullptr;
    std::vector<ComplexTask> tasks_;
    bool asked_ = false;
    bool answered_ = false;
};

}  // namespace plexor
