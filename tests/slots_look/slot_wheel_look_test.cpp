// The prize wheel inside the slot scenes, read as a player reads it: the label
// the pointer stops on is the prize paid into the slot balance, every label
// reads upright at rest, and all labels share one number form.
#include <gtest/gtest.h>

#include <regex>

#include "app/wheel_controller.h"
#include "slots/slot_scene_fixture.h"
#include "slots_look/wheel_probe.h"

namespace tarvolo::slots::testing {
namespace {

using tarvolo::testing::labelAmount;
using tarvolo::testing::readWheel;

// "**/WheelPanel/Content/Hub": the first active object of the first name, then the path below it.
engine::GameObject& object(const std::string& path) {
    engine::GameObject* g = nullptr;
    if (auto slash = path.find('/', 3); path.rfind("**/", 0) == 0 && slash != std::string::npos) {
        g = engine::findObject(path.substr(0, slash));
        if (g) g = g->find(path.substr(slash + 1));
    } else {
        g = engine::findObject(path);
    }
    if (!g) throw std::runtime_error("no object " + path);
    return *g;
}

TEST(SlotWheelLook, ThePointerStopsOnTheLabelOfThePrizePaidForManySeedsInEveryGame) {
    for (const char* game : {"Game", "Game2", "Game3"}) {
        for (std::uint64_t seed = 1; seed <= 10; ++seed) {
            SCOPED_TRACE(std::string(game) + " seed " + std::to_string(seed));
            SlotScene s({.scene = game, .seed = seed});
            WheelController::Instance->OpenWheel();
            s.eng.step();
            auto& face = object("**/WheelPanel/Content/Wheel");
            auto& hub = object("**/WheelPanel/Content/Hub");
            auto& pointer = object("**/WheelPanel/Content/Pointer");
            // Two openings, two spins.
            for (int spin = 0; spin < 2; ++spin) {
                const double before = s.m().money;
                // The wheel turns once per opening; the panel opens again for the next spin.
                if (spin > 0) {
                    object("**/CloseWheel").getComponent<engine::Button>()->click();
                    s.eng.step();
                    WheelController::Instance->OpenWheel();
                    s.eng.step();
                }
                object("**/SpinWheel").getComponent<engine::Button>()->click();
                ASSERT_TRUE(s.eng.advanceUntil([&] { return s.m().money != before; }, 6));
                s.eng.advance(0.1);
                const auto paid = std::llround(s.m().money - before);
                auto reading = readWheel(face, hub, pointer);
                EXPECT_EQ(reading.labels, int(WheelController::Instance->wheelRewards.size()));
                EXPECT_LT(reading.offDegrees, 180.0f / float(reading.labels));
                EXPECT_EQ(labelAmount(reading.label), paid)
                    << "under the pointer: " << reading.label;
                EXPECT_EQ(reading.upsideDown, 0);
                EXPECT_NE(object("**/WheelPanel/Content/Prize")
                              .getComponent<engine::Text>()
                              ->plainText()
                              .find(engine::Culture::current().format(double(paid), "#,##0")),
                          std::string::npos)
                    << "the prize line names the amount paid";
                s.eng.advance(3.5);
            }
        }
    }
}

TEST(SlotWheelLook, LabelsShareOneCompactFormAndReadUprightBeforeTheFirstSpin) {
    SlotScene s({.scene = "Game2"});
    WheelController::Instance->OpenWheel();
    s.eng.step();
    s.eng.step();
    auto reading =
        readWheel(object("**/WheelPanel/Content/Wheel"), object("**/WheelPanel/Content/Hub"),
                  object("**/WheelPanel/Content/Pointer"));
    EXPECT_EQ(reading.upsideDown, 0);
    const std::regex compact(R"(\d{1,3}(\.\d{1,2})?[KM]?)");
    for (auto* t : object("**/WheelPanel/Content/Wheel").getComponentsInChildren<engine::Text>()) {
        if (t->plainText().empty()) continue;
        EXPECT_TRUE(std::regex_match(t->plainText(), compact)) << t->plainText();
    }
}

}  // namespace
}  // namespace tarvolo::slots::testing
