#pragma once
// The simulator's random stream: the engine's pcg32 stream with its state held
// inline (no indirection per draw). For the same seed and stream it gives the
// very words engine::Pcg32Random gives, so a block replays in the game.
#include <pcg_random.hpp>

#include "engine/device/random.h"

namespace tarvolo::sim {

class SimRandom final : public engine::RandomSource {
  public:
    SimRandom(std::uint64_t seed, std::uint64_t stream) : rng_(seed, stream) {}
    std::uint32_t nextUInt32() override { return rng_(); }

  private:
    pcg32 rng_;
};

}  // namespace tarvolo::sim
