#pragma once
// The seeded random stream of one purpose ("wheel" for prizes and turns,
// "cosmetic" for lights) from the current engine's device layer.
#include <string_view>

#include "engine/device/random.h"

namespace tarvolo {

// The named stream of the current engine.
engine::RandomSource& randomStream(std::string_view purpose);

}  // namespace tarvolo
