#pragma once
// The slot scenes' wild show as the prize wheel reaches it. The wheel lives in
// the reward game and cannot see the slot code, so FairyController
// (slots/features) derives from this and registers itself in `current` when
// it is created; the wheel calls it only while one exists.
#include "engine/core/component.h"
#include "engine/core/object.h"

namespace tarvolo {

class FairyControllerBase : public engine::Component {
  public:
    // The wild show of the loaded slot scene; gone when there is none.
    static inline engine::Ref<FairyControllerBase> current;
    // Sends the character off when isOut is true; does nothing otherwise.
    virtual void WirzadMoveOut(bool isOut) = 0;
};

}  // namespace tarvolo
