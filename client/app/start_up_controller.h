#pragma once
// StartUpController: the daily-reward strip. It labels a row of day cells with
// the configured day rewards and marks the third day as the current one; it
// credits nothing.
#include <vector>

#include "app/wheel_reward.h"
#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/media/resources.h"
#include "engine/ui/ui.h"

namespace tarvolo {

class StartUpController : public engine::Cloneable<StartUpController> {
  public:
    static inline engine::Ref<StartUpController> Instance;

    // One cell per day: child 1 holds the reward label, child 3 the day label; each has a toggle.
    std::vector<engine::Ref<engine::GameObject>> daysRewards;
    std::vector<WheelReward> reward;
    std::vector<engine::SpritePtr> days, daysCount;
    engine::Ref<engine::Image> showDay, showDayCount;

    void awake() override;
    void start() override;
    void onDestroy() override;
    // Marks the current day.
    void RewardByDay();
};

}  // namespace tarvolo
