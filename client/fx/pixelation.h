#pragma once
// Renders a camera into a small texture shown on a raw image, scaled up with
// point filtering for the blocky look. The texture follows the raw image's
// rectangle: it is rebuilt whenever that rectangle changes size.
#include <glm/vec2.hpp>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/media/renderers.h"

namespace tarvolo::fx {

class Pixelation : public engine::Cloneable<Pixelation> {
  public:
    engine::Ref<engine::Camera> cam;
    float scale = 0.25f;

    // Releases the camera's old target and gives it a new one sized to the rectangle × scale.
    void UpdateLayout();

    void start() override;
    // Watches the rectangle's size (the platform's "dimensions changed" call).
    void lateUpdate() override;
    void onCloned(const engine::CloneMap& map) override { cam = map.remap(cam); }

  private:
    glm::vec2 laidOutSize_{-1, -1};
};

// Rounds to the nearest integer, halves to the even neighbour (2.5 → 2, 3.5 → 4).
int roundHalfEven(double value);

}  // namespace tarvolo::fx
