#pragma once
// Removes its own object a fixed time after it starts (effects that clean up
// after themselves).
#include "engine/core/component.h"

namespace tarvolo::fx {

class DelayDestroy : public engine::Cloneable<DelayDestroy> {
  public:
    float delayTime = 1;

    // Schedules the destruction of this object after delayTime scaled seconds.
    void start() override;
};

}  // namespace tarvolo::fx
