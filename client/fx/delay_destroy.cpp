#include "fx/delay_destroy.h"

#include "engine/core/game_object.h"

namespace fx {

void DelayDestroy::start() { engine::destroy(gameObject(), delayTime); }

}  // namespace fx
