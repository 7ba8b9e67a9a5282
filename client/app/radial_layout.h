#pragma once
// Places its children round a circle: child k at k x step degrees
// counter-clockwise from the top, turned to read outward. The wheel's segment
// labels use it, after the wheel has made one label per prize. With
// keepUpright, every frame a child whose turn on screen puts it in the lower
// half turns its own first child (the label text) half a turn, so no label
// ever reads upside down, whatever angle the wheel rests at.
#include "engine/core/component.h"

namespace tarvolo {

class RadialLayout : public engine::Cloneable<RadialLayout> {
  public:
    float radius = 100;
    float stepDegrees = 45;
    float startDegrees = 0;
    bool keepUpright = false;
    void start() override { layoutNow(); }
    void lateUpdate() override;
    // Arranges the children now.
    void layoutNow();
    // Turns the label texts so each reads upright at the children's current angles.
    void uprightNow();
};

// True when text turned by `degrees` (counter-clockwise, on screen) reads upside down:
// strictly more than a quarter turn either way.
bool readsUpsideDown(float degrees);

// Turns its object at a steady rate on the unscaled clock (loading rings).
class SpinForever : public engine::Cloneable<SpinForever> {
  public:
    float degreesPerSecond = -270;
    void update() override;
};

}  // namespace tarvolo
