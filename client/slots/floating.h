#pragma once
// A gentle up-and-down bob around the object's resting place (the random-symbol
// card floats while it waits in its corner). Disabled, it leaves the object alone.
#include <glm/vec3.hpp>

#include "engine/core/component.h"

namespace tarvolo::slots {

class Floating : public engine::Cloneable<Floating> {
  public:
    float amplitude = 6;  // units of the object's local space (canvas pixels on UI)
    float period = 2;     // seconds per bob
    // Takes the current local position as the new resting place.
    void onEnable() override;
    void update() override;

  private:
    glm::vec3 rest_{0};
    double phase_ = 0;
};

}  // namespace tarvolo::slots
