#pragma once
// The prize wheel of the main screen (also opened by the slot games): lays the
// prizes out as labelled segments, draws the winner with capped odds, turns it
// under the pointer and credits the prize through GameController.addTokens.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/wheel_reward.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/media/animator.h"
#include "engine/media/audio.h"
#include "engine/ui/ui.h"

namespace tarvolo {

class WheelController : public engine::Cloneable<WheelController> {
  public:
    // The one wheel, set when it is created.
    static inline engine::Ref<WheelController> Instance;

    std::vector<WheelReward> wheelRewards;
    engine::Ref<engine::Animator> animator;
    engine::Ref<engine::GameObject> wheelObj;
    engine::Ref<engine::GameObject> itemReward;
    engine::Ref<engine::Button> spinBut;
    engine::Ref<engine::AudioSource> audioSource;
    engine::Ref<engine::AudioSource> fxSouce;
    float volume = 1;
    // Where a won prize goes. Empty: the main screen's tokens (GameController.addTokens).
    // The slot scenes credit their own play money instead.
    std::function<void(std::int64_t prize)> creditPrize;

    // Builds the segment labels and registers the instance.
    void awake() override;
    void onDestroy() override;

    // Shows the wheel: idle animation on, background sound on, "Show" fired.
    void OpenWheel();
    // Why the wheel cannot turn (an empty or invalid prize list, no wheel face), or nullopt.
    std::optional<std::string> spinProblem() const;
    // One spin; the caller has already taken the spin from the balance. False (and nothing
    // drawn or turned) when the wheel cannot turn.
    bool Wheel();
    // Waits dTime scaled seconds, then calls back once.
    engine::Routine DelayAction(double dTime, std::function<void()> callback);

    // The index the last spin drew (-1 before the first), for the screen and tests.
    int lastIndex() const { return lastIndex_; }
    // The angle the last spin turned to, for the screen and tests.
    float lastTarget() const { return lastTarget_; }
    // The label objects built for the segments, in prize order.
    const std::vector<engine::Ref<engine::GameObject>>& labels() const { return labels_; }

  private:
    void onTurned(int index);
    void settle();
    std::vector<engine::Ref<engine::GameObject>> labels_;
    int lastIndex_ = -1;
    float lastTarget_ = 0;
};

// The colour of labels whose prize exceeds 1,000,000 tokens: (255, 235, 4).
engine::Color wheelJackpotLabelColor();

}  // namespace tarvolo
