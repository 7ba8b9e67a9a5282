/*
 * Adds a sine offset to the resting position saved on enabling, instead of moving the current one,
 * so frames accumulate no drift.
 */
#include "slots/floating.h"

#include <cmath>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace tarvolo::slots {

void Floating::onEnable() {
    rest_ = transform().localPosition();
    phase_ = 0;
}

void Floating::update() {
    phase_ += engine::gameTime().deltaTime;
    double k = period > 0 ? std::sin(phase_ * 2 * M_PI / period) : 0;
    transform().setLocalPosition(rest_ + glm::vec3(0, float(k) * amplitude, 0));
}

}  // namespace tarvolo::slots
