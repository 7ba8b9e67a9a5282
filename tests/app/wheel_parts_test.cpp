// The wheel's pieces on their own: segment labels, tick voices, rim lights and the bob.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <set>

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

// The rim lights over two minutes, frame by frame: every frame shows one of the patterns' own
// shapes (the alternating halves, one sweeping light, chasing pairs, or all dark), an
// alternating run flips every 0.2 s, a sweep walks the lights in order, and both patterns come.
TEST_F(WheelParts, RimLightsShowOnlyTheirPatternsShapesAndTiming) {
    auto off = std::make_shared<engine::Sprite>();
    auto on = std::make_shared<engine::Sprite>();
    std::optional<engine::AwakeBatch> batch(std::in_place);
    auto& lights = engine::GameObject::createUI("Lights");
    constexpr int n = 12;
    std::vector<engine::Image*> images;
    for (int k = 0; k < n; ++k) {
        auto& light = engine::GameObject::createUI("Light" + std::to_string(k), &lights);
        images.push_back(&light.addComponent<engine::Image>());
        light.addComponent<DotLight>();
    }
    auto& flash = lights.addComponent<LightFlash>();
    flash.lightsParent = engine::Ref<engine::GameObject>(&lights);
    flash.dots = {off, on};
    batch.reset();
    eng.step();
    EXPECT_EQ(flash.lightObjs.size(), size_t(n));

    // What a frame may show: all dark; one half of the lights (alternating); chasing pairs
    // (a light and its neighbour, three chasers at most); or a sweep passing over the last
    // alternating half (the lights behind it dark, the one under it on or just off).
    enum class Shape { Dark, Evens, Odds, Pairs, Sweep };
    int sweepAt = -1;  // how far a sweep frame has come
    auto shapeOf = [&](std::vector<bool>& lit) -> std::optional<Shape> {
        lit.assign(n, false);
        int count = 0;
        for (int k = 0; k < n; ++k) {
            const auto& sprite = images[k]->sprite;
            if (sprite != off && sprite != on) return std::nullopt;
            lit[k] = sprite == on;
            count += lit[k];
        }
        if (count == 0) return Shape::Dark;
        auto half = [&](int parity) {
            for (int k = 0; k < n; ++k)
                if (lit[k] != (k % 2 == parity)) return false;
            return true;
        };
        if (half(0)) return Shape::Evens;
        if (half(1)) return Shape::Odds;
        bool pairs = count <= 6;
        for (int k = 0; k < n && pairs; k += 2) pairs = lit[k] == lit[k + 1];
        if (pairs) return Shape::Pairs;
        // (The last alternating step may start the sweep in the frame it lights its half.)
        for (int k = n - 1; k >= 0; --k)
            for (int parity : {0, 1}) {
                bool fits = true;
                for (int i = 0; i < n && fits; ++i)
                    fits = i == k || lit[i] == (i > k && i % 2 == parity);
                if (fits) {
                    // How far it has come: the first light of the half it has not put out.
                    sweepAt = n;
                    for (int i = n - 1; i >= 0; --i)
                        if (lit[i] && i % 2 == parity) sweepAt = i;
                    return Shape::Sweep;
                }
            }
        return std::nullopt;
    };

    std::map<Shape, int> frames;
    std::vector<bool> lit;
    std::optional<Shape> previous;
    int lastFlip = -1, lastSweepAt = -1;
    std::set<int> flipGaps;
    bool sweptAll = false;
    for (int f = 0; f < 60 * 120; ++f) {
        eng.step();
        auto shape = shapeOf(lit);
        ASSERT_TRUE(shape.has_value())
            << "frame " << f << ": lights " << ::testing::PrintToString(lit);
        ++frames[*shape];
        // Alternating: the halves swap every 0.2 s.
        const bool flipped = (previous == Shape::Evens && shape == Shape::Odds) ||
                             (previous == Shape::Odds && shape == Shape::Evens);
        if (flipped) {
            if (lastFlip >= 0) flipGaps.insert(f - lastFlip);
            lastFlip = f;
        } else if (shape != Shape::Evens && shape != Shape::Odds) {
            lastFlip = -1;
        }
        // A sweep goes over the lights in order, never back.
        if (shape == Shape::Sweep) {
            EXPECT_GE(sweepAt, lastSweepAt)
                << "frame " << f << ": lights " << ::testing::PrintToString(lit);
            lastSweepAt = sweepAt;
            sweptAll = sweptAll || sweepAt == n;
        } else if (shape != Shape::Dark) {
            lastSweepAt = -1;
        }
        previous = shape;
    }
    EXPECT_GT(frames[Shape::Evens] + frames[Shape::Odds], 60) << "the alternating pattern came";
    EXPECT_GT(frames[Shape::Pairs], 60) << "the running pattern came";
    EXPECT_TRUE(sweptAll) << "an alternating run ended in a sweep over every light";
    // 0.2 s at 60 frames a second (a wait ends on the frame its time is reached).
    ASSERT_FALSE(flipGaps.empty());
    for (int gap : flipGaps) EXPECT_TRUE(gap == 12 || gap == 13) << gap;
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
