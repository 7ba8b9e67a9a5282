#pragma once
// The random streams of the slot games: "slots" decides outcomes (symbols,
// allowances, prizes), "cosmetic" decides looks (backgrounds, effects), so a
// seed and the same taps replay the same spins whatever the effects draw.
#include "engine/device/random.h"

namespace tarvolo::slots {

inline constexpr const char* kSlotsStream = "slots";
inline constexpr const char* kCosmeticStream = "cosmetic";

// The current engine's stream for a purpose.
engine::RandomSource& slotStream(const char* purpose);

}  // namespace tarvolo::slots
