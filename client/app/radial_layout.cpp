#include "app/radial_layout.h"

#include <cmath>
#include <glm/trigonometric.hpp>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace tarvolo {

void RadialLayout::layoutNow() {
    auto& self = gameObject();
    for (int k = 0; k < self.childCount(); ++k) {
        auto& t = self.child(k).transform();
        const float degrees = startDegrees + k * stepDegrees;
        const float a = glm::radians(degrees);
        t.setLocalPosition({-radius * std::sin(a), radius * std::cos(a), 0});
        t.setLocalEulerAngles({0, 0, degrees});
    }
}

void SpinForever::update() {
    auto& t = transform();
    glm::vec3 e = t.localEulerAngles();
    e.z = std::fmod(
        e.z + degreesPerSecond * static_cast<float>(engine::gameTime().unscaledDeltaTime), 360.0f);
    t.setLocalEulerAngles(e);
}

}  // namespace tarvolo
