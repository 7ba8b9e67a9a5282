/*
 * Each enable draws from the shared cosmetic stream and overwrites both coordinates.
 */
#include "fx/slight_move_y.h"

#include "engine/core/engine.h"
#include "engine/core/transform.h"
#include "engine/device/random.h"

namespace tarvolo::fx {

void SlightMoveY::onEnable() {
    auto& rng = engine::Engine::current().service<engine::RandomStreams>().stream("cosmetic");
    // The upper bound is exclusive, which keeps pick inside yVals.
    const int pick = rng.range(0, 2);
    transform().setAnchoredPosition({0, yVals[size_t(pick)]});
}

}  // namespace tarvolo::fx
