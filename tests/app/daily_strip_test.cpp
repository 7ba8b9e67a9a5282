// The daily-reward strip labels the cells it has rewards for and marks the third day.
#include <gtest/gtest.h>

#include "app/start_up_controller.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/ui/ui.h"

namespace tarvolo {
namespace {

// Builds a strip of five cells by hand, gives a StartUpController those cells and three rewards,
// and lets one engine step pass before reading the labels and toggles back. Position ties the
// lists together: cell i goes with reward i and the text "DAY i + 1". The controller must also be
// reachable through its static Instance.
TEST(DailyStrip, FiveCellsAndThreeRewardsLabelTheFirstThreeAndMarkDayThree) {
    engine::Engine eng;
    eng.scenes().registerScene(0, "Strip", [](engine::Scene&) {});
    eng.scenes().loadScene(0);
    eng.step();
    auto& strip = engine::GameObject::createUI("Strip");
    auto& controller = strip.addComponent<StartUpController>();
    std::vector<engine::Text*> rewardLabels, dayLabels;
    std::vector<engine::Toggle*> toggles;
    for (int i = 0; i < 5; ++i) {
        auto& cell = engine::GameObject::createUI("Day" + std::to_string(i), &strip);
        engine::GameObject::createUI("Back", &cell);
        rewardLabels.push_back(
            &engine::GameObject::createUI("Reward", &cell).addComponent<engine::Text>());
        engine::GameObject::createUI("Icon", &cell);
        dayLabels.push_back(
            &engine::GameObject::createUI("Day", &cell).addComponent<engine::Text>());
        // These placeholders reveal whether a label was touched: cells 3 and 4 have no reward and
        // must still show them.
        rewardLabels.back()->text = "scene reward";
        dayLabels.back()->text = "scene day";
        toggles.push_back(&cell.addComponent<engine::Toggle>());
        controller.daysRewards.emplace_back(&cell);
    }
    controller.reward = {{"500", 0}, {"1,000", 0}, {"2,500", 0}};
    // Cells and rewards are both filled in before this step, since the results are read right
    // after it.
    eng.step();
    const char* rewards[] = {"500", "1,000", "2,500", "scene reward", "scene reward"};
    const char* days[] = {"DAY 1", "DAY 2", "DAY 3", "scene day", "scene day"};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(rewardLabels[i]->text, rewards[i]) << i;
        EXPECT_EQ(dayLabels[i]->text, days[i]) << i;
        // Index 2 is the third day, so exactly one toggle is on.
        EXPECT_EQ(toggles[i]->isOn(), i == 2) << i;
    }
    EXPECT_EQ(StartUpController::Instance.get(), &controller);
}

}  // namespace
}  // namespace tarvolo
