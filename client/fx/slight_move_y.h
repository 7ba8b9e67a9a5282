#pragma once
// Places its UI object at one of two heights, chosen afresh each time the
// object is shown, so a repeated panel does not always sit in the same spot.
#include <array>

#include "engine/core/component.h"

namespace tarvolo::fx {

class SlightMoveY : public engine::Cloneable<SlightMoveY> {
  public:
    std::array<float, 2> yVals{278.32f, 408.0f};

    // Sets the anchored position to (0, yVals[0 or 1]), drawn from the cosmetic stream.
    void onEnable() override;
};

}  // namespace tarvolo::fx
