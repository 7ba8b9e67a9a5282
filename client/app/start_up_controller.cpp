/*
 * Fills the day cells with names and day numbers at start, then RewardByDay() marks the current
 * day; unset references and short lists are skipped, so a partly wired strip still comes up.
 */
#include "app/start_up_controller.h"

#include "engine/core/game_object.h"
#include "engine/core/transform.h"

namespace tarvolo {
namespace {

// Gives null when the cell has too few children or the child has no Text, and start() then skips
// that label.
engine::Text* childText(engine::GameObject& cell, int index) {
    auto& t = cell.transform();
    if (index >= t.childCount()) return nullptr;
    return t.getChild(index).gameObject().getComponent<engine::Text>();
}

}  // namespace

void StartUpController::awake() { Instance = engine::Ref<StartUpController>(this); }

void StartUpController::onDestroy() {
    // A newer controller may have taken Instance over, and the old one must not clear it.
    if (Instance.get() == this) Instance.reset();
}

void StartUpController::start() {
    // Stops at the shorter list: seven cells with five rewards label five.
    for (size_t i = 0; i < daysRewards.size() && i < reward.size(); ++i) {
        auto* cell = daysRewards[i].get();
        if (!cell) continue;
        if (auto* label = childText(*cell, 1)) label->text = reward[i].Name;
        if (auto* label = childText(*cell, 3)) label->text = "DAY " + std::to_string(i + 1);
    }
    RewardByDay();
}

void StartUpController::RewardByDay() {
    constexpr size_t kToday = 2;  // the third day is always shown as the current one
    if (auto* image = showDay.get(); image && days.size() > kToday) image->sprite = days[kToday];
    if (auto* image = showDayCount.get(); image && daysCount.size() > kToday)
        image->sprite = daysCount[kToday];
    if (daysRewards.size() > kToday)
        if (auto* cell = daysRewards[kToday].get())
            if (auto* toggle = cell->getComponent<engine::Toggle>()) toggle->setIsOn(true);
}

}  // namespace tarvolo
