// The serial search's loop: complex after complex, `evolution_steps`
// competitive complex evolution steps each, in place, with the search's one
// generator, one objective call at a time, while the budget lasts.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "core/algorithm/cce.h"
#include "core/algorithm/options.h"
#include "core/algorithm/random.h"
#include "core/drivers/loop_evolution.h"

namespace plexor {

class SerialEvolution final : public LoopEvolution {
public:
    SerialEvolution(const Config& config, const std::vector<double>& lower,
                    const std::vector<double>& upper, PortableRandom& random);

    static std::unique_ptr<LoopEvolution> make(const Config& config,
                                               const std::vector<double>& lower,
                                               const std::vector<double>& upper,
                                               PortableRandom& random);

    void reserve(std::size_t n, std::size_t population) override;
    std::size_t reserve_bytes(std::size_t n) const noexcept override;
    void begin(const LoopView& loop) override;
    bool next(SearchRequest& request) override;
    std::optional<MinimizeError> tell_value(double f) override;
    std::optional<MinimizeError> tell_results(std::vector<ComplexTaskResult>& results) override;

private:
    const Config& config_;
    CceWorkspace workspace_;
    CceStepContext context_;
    CceStep step_;
    Population* population_ = nullptr;
    std::size_t complexes_ = 0;
    const std::vector<double>* normalized_std_ = nullptr;
    std::size_t* evaluations_ = nullptr;
    std::size_t complex_ = 0;  // k: the complex being evolved
    std::size_t steps_ = 0;    // t: its steps made in this loop
    bool in_step_ = false;
};

}  // namespace plexor
