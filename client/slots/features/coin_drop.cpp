/*
 * Plays the coin animation through a renderer and an animator that start looks up on the same
 * object. ShowMotion switches them on and leaves a timed callback to undo it through StopMotion.
 */
#include "slots/features/coin_drop.h"

#include "engine/core/engine.h"

namespace tarvolo::slots {

void CoinDrop::start() {
    sr = engine::Ref<engine::SpriteRenderer>(gameObject().getComponent<engine::SpriteRenderer>());
    animator = engine::Ref<engine::Animator>(gameObject().getComponent<engine::Animator>());
    if (auto* caption = fxTitleObject.get()) caption->setActive(false);
}

void CoinDrop::onCloned(const engine::CloneMap& map) {
    // Points the copy's references at the copy's own parts; otherwise showing the clone would
    // animate the source object.
    sr = map.remap(sr);
    animator = map.remap(animator);
    fxTitleObject = map.remap(fxTitleObject);
}

void CoinDrop::ShowMotion() {
    auto* renderer = sr.get();
    // Without a renderer nothing is shown at all, not even the caption.
    if (!renderer) return;
    renderer->setEnabled(true);
    if (auto* a = animator.get()) a->play("CoinDrop");
    if (auto* caption = fxTitleObject.get()) caption->setActive(true);
    startRoutine(engine::delayAction(delayTime, [this] {
        StopMotion();
        if (auto* caption = fxTitleObject.get()) caption->setActive(false);
    }));
}

void CoinDrop::StopMotion() {
    if (auto* renderer = sr.get()) renderer->setEnabled(false);
    if (auto* a = animator.get()) a->play("Stop");
}

}  // namespace tarvolo::slots
