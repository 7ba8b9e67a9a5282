#pragma once
// The coin drop: a short coin animation with an optional caption, shown for
// delayTime seconds.
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/media/animator.h"
#include "engine/media/renderers.h"

namespace tarvolo::slots {

class CoinDrop : public engine::Cloneable<CoinDrop> {
  public:
    float delayTime = 1;
    engine::Ref<engine::SpriteRenderer> sr;
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::GameObject> fxTitleObject;

    // Shows the coins and the caption, and hides both after delayTime seconds.
    void ShowMotion();
    // Hides the coins (the caption is ShowMotion's to hide).
    void StopMotion();

    // Finds the renderer and the animation player; hides the caption.
    void start() override;
    void onCloned(const engine::CloneMap& map) override;
};

}  // namespace tarvolo::slots
