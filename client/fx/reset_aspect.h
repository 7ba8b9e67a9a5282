#pragma once
// Fits a camera designed for a 480 × 800 portrait screen to the actual screen
// shape, once, when the object is created.
#include <glm/vec2.hpp>

#include "engine/core/component.h"

namespace tarvolo::fx {

class ResetAspect : public engine::Cloneable<ResetAspect> {
  public:
    // 1: the camera is orthographic; anything else: perspective.
    int projection = 1;
    // Carried with the scene; the correction does not read it.
    glm::vec2 sizeOrigin{0, 0};

    // Corrects the orthographic size or the field of view of this object's camera.
    void awake() override;
};

}  // namespace tarvolo::fx
