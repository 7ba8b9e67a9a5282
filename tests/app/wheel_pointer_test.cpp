// The main screen's prize wheel read as a player reads it: for many spins the
// label the pointer stops on is the prize credited to the tokens.
#include "app/game_controller.h"
#include "app/wheel_controller.h"
#include "app_fixture.h"
#include "slots_look/wheel_probe.h"

namespace tarvolo::testing {
namespace {

class MainWheelPointer : public AppTest {
  protected:
    void SetUp() override {
        seedController();
        enterMainScreen();
    }
};

TEST_F(MainWheelPointer, ThePointerStopsOnTheLabelOfThePrizeCreditedForManySpins) {
    auto& gc = *GameController::Instance;
    auto& wheelRoot = object("Canvas/Wheel");
    for (int spin = 0; spin < 24; ++spin) {
        SCOPED_TRACE("spin " + std::to_string(spin));
        gc.spins = 5;
        const auto before = gc.currentTokens;
        tap(mainpaths::spinButton);
        ASSERT_TRUE(waitFor([&] { return gc.currentTokens != before; }, 6));
        const auto reading = readWheel(object(mainpaths::wheelTurner), *wheelRoot.find("Hub"),
                                       *wheelRoot.find("Pointer"));
        EXPECT_LT(reading.offDegrees, 180.0f / float(reading.labels));
        EXPECT_EQ(labelAmount(reading.label), gc.currentTokens - before)
            << "under the pointer: " << reading.label;
        // The count and the button's release run before the next spin.
        ASSERT_TRUE(waitFor(
            [&] {
                return object(mainpaths::spinButton).getComponent<engine::Button>()->interactable();
            },
            5));
    }
}

}  // namespace
}  // namespace tarvolo::testing
