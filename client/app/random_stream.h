#pragma once
// The game's seeded random streams as the wheel code draws from them: one
// stream per purpose ("wheel" for prizes and turns, "cosmetic" for lights),
// so a seed replays a session.
#include <string_view>

#include "app/wheel_math.h"

namespace tarvolo {

// The named stream of the current engine's device layer.
WheelDraws& randomStream(std::string_view purpose);

}  // namespace tarvolo
