#pragma once
// The wild show: a character flies a curved path across the slot screen when
// wilds land, when the chest game ends and when the prize wheel turns. It
// plays on the first request and then on every fifth one.
#include <vector>

#include "app/fairy_controller_base.h"
#include "engine/core/component.h"
#include "engine/core/game_object.h"
#include "engine/core/object.h"
#include "engine/media/audio.h"

namespace tarvolo::slots {

// The prize wheel reaches it through FairyControllerBase::current.
class FairyController : public FairyControllerBase {
  public:
    static FairyController* Instance;
    // Requests per flight: one plays, the next four are refused.
    static constexpr int kRequestsPerShow = 5;
    // The flight sound starts this long after take-off.
    static constexpr double kSoundDelay = 3.0;

    // The characters; 0 and 1 are the two in use.
    std::vector<engine::Ref<engine::GameObject>> animator;
    // One per character: its children are the path points, child 0 its home.
    std::vector<engine::Ref<engine::GameObject>> pointObj;
    // Flight duration of each character, seconds.
    std::vector<float> speed;
    // [0] plays during a flight.
    std::vector<engine::AudioClipPtr> clipaction;
    bool wild1Ready = true;
    bool wild2Ready = true;
    int wildCount = -1;

    // A request to fly character indexWild (counts toward the one-in-five rule even when refused).
    void WildShow(int indexWild);
    // Flies character 1 when isOut; otherwise nothing.
    void WirzadMoveOut(bool isOut) override;
    // Poses of the original character set; this show has none.
    void ChangeStateAtk() {}
    void WirzadCastSpell() {}

    void awake() override;
    void onDestroy() override;
};

}  // namespace tarvolo::slots
