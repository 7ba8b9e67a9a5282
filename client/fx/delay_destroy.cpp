/*
 * Passes delayTime to the engine's destroy once, when the component starts.
 */
#include "fx/delay_destroy.h"

#include "engine/core/game_object.h"

namespace tarvolo::fx {

void DelayDestroy::start() { engine::destroy(gameObject(), delayTime); }

}  // namespace tarvolo::fx
