#pragma once
// Places its children round a circle: child k at k x step degrees
// counter-clockwise from the top, turned to read outward. The wheel's segment
// labels use it, after the wheel has made one label per prize.
#include "engine/core/component.h"

namespace tarvolo {

class RadialLayout : public engine::Cloneable<RadialLayout> {
  public:
    float radius = 100;
    float stepDegrees = 45;
    float startDegrees = 0;
    void start() override { layoutNow(); }
    // Arranges the children now.
    void layoutNow();
};

// Turns its object at a steady rate on the unscaled clock (loading rings).
class SpinForever : public engine::Cloneable<SpinForever> {
  public:
    float degreesPerSecond = -270;
    void update() override;
};

}  // namespace tarvolo
