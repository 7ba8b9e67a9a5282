/*
 * Sets child objects round a circle and keeps their texts readable. layoutNow() places the
 * children, then uprightNow() flips the texts that readsUpsideDown() picks; with keepUpright set,
 * lateUpdate() repeats the flip because the parent may have turned. SpinForever is separate and
 * turns its own object.
 */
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
        // The minus on x makes the angle run counter-clockwise: radius 100 at 90 degrees gives
        // (-100, 0), the left side.
        t.setLocalPosition({-radius * std::sin(a), radius * std::cos(a), 0});
        t.setLocalEulerAngles({0, 0, degrees});
    }
    if (keepUpright) uprightNow();
}

bool readsUpsideDown(float degrees) {
    float a = std::fmod(degrees, 360.0f);
    // fmod keeps the sign, so -120 becomes 240 and counts as upside down.
    if (a < 0) a += 360.0f;
    return a > 90.0f && a < 270.0f;
}

void RadialLayout::lateUpdate() {
    if (keepUpright) uprightNow();
}

void RadialLayout::uprightNow() {
    auto& self = gameObject();
    for (int k = 0; k < self.childCount(); ++k) {
        auto& item = self.child(k);
        if (item.childCount() == 0) continue;
        auto& text = item.child(0).transform();
        glm::vec3 e = text.localEulerAngles();
        // The flip is a fixed angle, not an added one, so repeating it every frame does not build
        // up.
        e.z = readsUpsideDown(item.transform().eulerAngles().z) ? 180.0f : 0.0f;
        text.setLocalEulerAngles(e);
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
