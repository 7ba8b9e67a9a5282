// The wheel's pieces on their own: segment labels, tick voices, rim lights and the bob.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "app/wheel_controller.h"
#include "app/wheel_decorations.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/device/random.h"
#include "engine/physics2d/collider2d.h"

namespace tarvolo {
namespace {

struct WheelParts : ::testing::Test {
    engine::Engine eng;
    WheelParts() {
        eng.service<engine::RandomStreams>().setMasterSeed(3);
        eng.scenes().registerScene(0, "Empty", [](engine::Scene&) {});
        eng.scenes().loadScene(0);
        eng.step();
    }
};

TEST_F(WheelParts, LabelsCopyTheTemplateAndOnlyPrizesAboveAMillionTurnGold) {
    std::optional<engine::AwakeBatch> batch(
        std::in_place);  // fields first, as a scene builder sets them
    auto& root = engine::GameObject::createUI("Wheel");
    auto& parent = engine::GameObject::createUI("Labels", &root);
    auto& item = engine::GameObject::createUI("ItemReward", &parent);
    auto& text = engine::GameObject::createUI("Text", &item).addComponent<engine::Text>();
    const engine::Color sceneColour = engine::Color::rgba8(10, 20, 30);
    text.color = sceneColour;
    item.transform().setLocalPosition({5, 60, 0});
    item.setActive(false);
    auto& wheel = root.addComponent<WheelController>();
    wheel.itemReward = engine::Ref<engine::GameObject>(&item);
    wheel.wheelRewards = {{"100", 100}, {"1M", 1000000}, {"2M", 2000000}};
    batch.reset();
    eng.step();

    ASSERT_EQ(parent.childCount(), 3);
    EXPECT_EQ(WheelController::Instance.get(), &wheel);
    for (int i = 0; i < 3; ++i) {
        auto& label = parent.child(i);
        EXPECT_TRUE(label.activeSelf());
        EXPECT_EQ(label.transform().localPosition(), glm::vec3(5, 60, 0));
        auto* t = label.child(0).getComponent<engine::Text>();
        EXPECT_EQ(t->text, wheel.wheelRewards[i].Name);
        EXPECT_EQ(t->color == wheelJackpotLabelColor(), i == 2) << i;
    }
    EXPECT_EQ(parent.child(1).child(0).getComponent<engine::Text>()->color, sceneColour);
    EXPECT_EQ(wheelJackpotLabelColor(), (engine::Color{1.0f, 0.92156863f, 0.015686275f, 1.0f}));
}

TEST_F(WheelParts, APinTickTakesTheFirstIdleVoiceAndIsDroppedWhenAllFiveAreBusy) {
    auto& wheel = engine::GameObject::create("Wheel");
    auto& ticks = wheel.addComponent<TickPlayer>();
    auto clip = std::make_shared<engine::AudioClip>();
    clip->name = "tick";
    clip->samples.assign(44100, 0.f);  // one second
    ticks.tickClip = clip;
    auto& pin = engine::GameObject::create("Pin", &wheel).addComponent<DotForSound>();
    eng.step();
    ASSERT_EQ(ticks.sources.size(), 5u);
    for (auto& s : ticks.sources) {
        EXPECT_FALSE(s->isPlaying());
        EXPECT_FALSE(s->loop);
    }
    auto& mixer = eng.service<engine::AudioMixer>();
    mixer.clearHistory();
    auto& other = engine::GameObject::create("Pointer").addComponent<engine::BoxCollider2D>();
    for (int k = 0; k < 6; ++k) pin.onTriggerEnter2D(other);
    EXPECT_EQ(mixer.history().size(), 5u) << "the sixth tick found no idle voice";
    eng.advance(1.1);
    pin.onTriggerEnter2D(other);
    EXPECT_EQ(mixer.history().size(), 6u);
}

TEST_F(WheelParts, RimLightsSwitchBetweenTheirTwoSprites) {
    auto off = std::make_shared<engine::Sprite>();
    auto on = std::make_shared<engine::Sprite>();
    std::optional<engine::AwakeBatch> batch(std::in_place);
    auto& lights = engine::GameObject::createUI("Lights");
    std::vector<engine::Image*> images;
    for (int k = 0; k < 12; ++k) {
        auto& light = engine::GameObject::createUI("Light" + std::to_string(k), &lights);
        images.push_back(&light.addComponent<engine::Image>());
        light.addComponent<DotLight>();
    }
    auto& flash = lights.addComponent<LightFlash>();
    flash.lightsParent = engine::Ref<engine::GameObject>(&lights);
    flash.dots = {off, on};
    batch.reset();
    eng.step();
    EXPECT_EQ(flash.lightObjs.size(), 12u);
    int litSeen = 0, changes = 0;
    std::vector<engine::SpritePtr> last(12);
    for (int f = 0; f < 60 * 12; ++f) {
        eng.step();
        for (int k = 0; k < 12; ++k) {
            const auto& s = images[k]->sprite;
            ASSERT_TRUE(s == off || s == on);
            litSeen += s == on;
            changes += s != last[k];
            last[k] = s;
        }
    }
    EXPECT_GT(litSeen, 0);
    EXPECT_GT(changes, 100);
    EXPECT_TRUE(flash.isInvoking("choosePattern"));
}

TEST_F(WheelParts, FloatingBobsAroundItsStartingHeight) {
    auto& hand = engine::GameObject::create("Hand");
    hand.transform().setPosition({3, 10, 1});
    auto& bob = hand.addComponent<Floating>();
    bob.floatStrength = 2;
    bob.speed = 3;
    eng.step();
    EXPECT_EQ(bob.originalY, 10.0f);
    eng.advance(0.5);
    const double t = eng.time().time;
    EXPECT_NEAR(hand.transform().position().y, 10 + 2 * std::sin(t * 3), 1e-4);
    EXPECT_EQ(hand.transform().position().x, 3.0f);
    EXPECT_EQ(hand.transform().position().z, 1.0f);
}

}  // namespace
}  // namespace tarvolo
