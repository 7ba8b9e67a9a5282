/*
 * Flies a character along its path points on request. WildShow first applies the shared request
 * counter, then checks that the character has a path and is not already flying, and starts the
 * tween plus a delayed sound. The ready flags link the two ends of a flight: cleared at take-off,
 * set again by the completion callback.
 */
#include "slots/features/fairy_controller.h"

#include <string>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/tween/tween.h"
#include "slots/features/feature_sound.h"

namespace tarvolo::slots {

FairyController* FairyController::Instance = nullptr;

void FairyController::awake() {
    Instance = this;
    // Registers this object under the base class too, for callers that know only
    // FairyControllerBase.
    current = engine::Ref<FairyControllerBase>(this);
}

void FairyController::onDestroy() {
    if (Instance == this) Instance = nullptr;
    if (current.get() == this) current.reset();
}

void FairyController::WirzadMoveOut(bool isOut) {
    if (!isOut) return;
    if (Instance) Instance->WildShow(1);
}

void FairyController::WildShow(int indexWild) {
    // Starts from -1, so the first request gives 0 and flies, the next four give 1 to 4 and are
    // refused, and the sixth wraps to 0 and flies. Both characters share the count.
    wildCount += 1;
    if (wildCount >= kRequestsPerShow) wildCount = 0;
    if (wildCount != 0) return;
    if (indexWild < 0 || indexWild >= int(animator.size())) return;
    const size_t i = size_t(indexWild);
    auto* character = animator[i].get();
    auto* points = i < pointObj.size() ? pointObj[i].get() : nullptr;
    if (!character || !points || points->childCount() == 0 || i >= speed.size()) {
        engine::logWarning("FairyController: character " + std::to_string(indexWild) +
                           " has no path to fly");
        return;
    }
    if (indexWild == 1) {
        // A request that finds the character in flight is dropped, yet it has used up its turn in
        // the count.
        if (!wild2Ready) return;
        wild2Ready = false;
    } else if (indexWild == 0) {
        if (!wild1Ready) return;
        wild1Ready = false;
    }
    engine::tween::killAll(*character);
    const glm::vec3 home = points->child(0).transform().position();
    character->transform().setPosition(home);
    std::vector<glm::vec3> path;
    for (auto& p : points->children()) path.push_back(p->transform().position());
    engine::Ref<engine::GameObject> flyer(*character);
    engine::Ref<FairyController> self(this);
    engine::tween::movePath(*character, std::move(path), speed[i], 10)
        .setEase(engine::Ease::Linear)
        .setOnComplete([self, indexWild, flyer, home] {
            if (auto* fairy = self.get())
                (indexWild == 0 ? fairy->wild1Ready : fairy->wild2Ready) = true;
            if (auto* c = flyer.get()) c->transform().setPosition(home);
        });
    engine::AudioClipPtr clip = clipaction.empty() ? nullptr : clipaction[0];
    startRoutine(engine::delayAction(kSoundDelay, [clip] { playAtMainCamera(clip); }));
}

}  // namespace tarvolo::slots
