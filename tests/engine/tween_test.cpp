// Tweens: frame-exact completion, kill and orphaning, frozen time, full-turn
// rotation, paths, sequences and the easing curves.
#include "engine/tween/tween.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <glm/geometric.hpp>
#include <numbers>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/tween/catmull_rom.h"
#include "engine/tween/tween_manager.h"

using namespace engine;

namespace {
// Runs tweens in a real engine and checks, frame by frame, what their callbacks report and where
// the objects end up. The constructor's step is frame 1; after that a test starts a tween, lets
// advance run 60 frames per second, and compares the recorded values, frame numbers and completion
// counts. Callbacks write into locals of the test, so a tween has to be finished or killed before
// those locals go out of scope. The easing tests at the end need no engine and call the curves
// directly.
struct TweenTest : ::testing::Test {
    Engine engine;
    TweenTest() {
        engine.scenes().registerScene(0, "Tweens", [](Scene&) {});
        engine.scenes().loadScene(0);
        engine.step();
    }
    long long frame() { return engine.time().frameCount; }
};

// Starts a count animation from inside update() in a chosen frame, as game code does.
struct CountStarter : Component {
    long long startFrame = 0;
    std::function<void()> start_;
    void update() override {
        // The frame number matches only once, so the animation starts a single time although
        // update runs in each frame.
        if (engine::gameTime().frameCount == startFrame && start_) start_();
    }
};
}  // namespace

TEST_F(TweenTest, CountAnimationReportsItsEndValueOnceAfterDelayPlusDuration) {
    // 0.2 s delay + 2 s = 132 frames at 60 fps, whether started between frames or inside one.
    for (long long startOffset : {0LL, 7LL}) {
        SCOPED_TRACE(startOffset);
        // With offset 0 the tween starts between frames, with 7 inside update of frame base. In
        // both cases frame base itself does not count towards the delay, so one set of
        // expectations serves both.
        long long base = frame() + startOffset;
        std::vector<std::pair<long long, double>> steps;
        int completions = 0;
        long long completedAt = -1;
        auto start = [&] {
            tween::value(1000, 1500, 2.0,
                         [&](double v) {
                             steps.push_back({frame(), v});
                         })
                .setDelay(0.2)
                .setOnComplete([&] {
                    ++completions;
                    completedAt = frame();
                });
        };
        auto& holder = GameObject::create("Holder");
        auto& starter = holder.addComponent<CountStarter>();
        if (startOffset == 0)
            start();
        else {
            starter.startFrame = base;
            starter.start_ = start;
        }
        engine.advance(3.0);
        ASSERT_FALSE(steps.empty());
        // The delay of 12 frames ends exactly here, and the tween reports its start value at
        // elapsed time 0. The end follows 120 frames later, at base + 132.
        EXPECT_EQ(steps.front().first, base + 12);  // the delay holds the first step back
        EXPECT_EQ(steps.front().second, 1000);
        EXPECT_EQ(steps.back(), (std::pair<long long, double>{base + 132, 1500}));
        // The default ease reaches 1500 only at full progress, so a second hit would mean that the
        // tween stepped again after its end.
        EXPECT_EQ(
            std::count_if(steps.begin(), steps.end(), [](auto& s) { return s.second == 1500; }), 1);
        EXPECT_EQ(completions, 1);
        EXPECT_EQ(completedAt, base + 132);
        // start_ refers to locals of this loop pass, so the component has to be gone before they
        // are. The object leaves during the step that follows.
        destroy(holder);
        engine.step();
    }
}

TEST_F(TweenTest, DefaultEaseIsOutQuad) {
    double seen = -1;
    tween::value(0, 1, 1.0, [&](double v) { seen = v; });
    // After 30 of 60 frames the default curve gives 1 - 0.5 * 0.5 = 0.75, where a linear one would
    // give 0.5.
    engine.advance(0.5);
    EXPECT_NEAR(seen, 0.75, 1e-9);
}

TEST_F(TweenTest, KilledOrOrphanedTweenNeverCompletes) {
    struct Case {
        const char* name;
        double killAt;  // seconds after the start
        std::function<void(Tween&, GameObject&)> stop;
    };
    // The delay lasts 0.2 s, so 0.1 stops the tween before its first step and 0.6 stops it 0.4 s
    // into the move.
    const Case cases[] = {
        {"kill during the delay", 0.1, [](Tween& t, GameObject&) { t.kill(); }},
        {"kill midway", 0.6, [](Tween& t, GameObject&) { t.kill(); }},
        {"kill by id", 0.6, [](Tween& t, GameObject&) { tween::kill(t.id()); }},
        {"kill all of the object", 0.6, [](Tween&, GameObject& g) { tween::killAll(g); }},
        {"object destroyed", 0.6,
         [this](Tween&, GameObject& g) {
             destroy(g);
             engine.step();  // the object leaves at the end of this frame
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& obj = GameObject::create("Mover");
        int completions = 0;
        int stepsAfterStop = 0;
        bool stopped = false;
        Tween t = tween::moveLocal(obj, {10, 0, 0}, 1.0).setDelay(0.2).setOnUpdate([&](double) {
            if (stopped) ++stepsAfterStop;
        });
        // Set through the handle after the tween was built: t refers to the running tween, so
        // later settings still reach it.
        t.setOnComplete([&] { ++completions; });
        EXPECT_TRUE(tween::isTweening(obj));
        engine.advance(c.killAt);
        c.stop(t, obj);
        stopped = true;
        // Long enough for a surviving tween to finish, since at most 1.1 s of its 1.2 s are left.
        engine.advance(2.0);
        EXPECT_EQ(completions, 0);
        EXPECT_EQ(stepsAfterStop, 0);
        // The handle may outlive its tween and then simply reports that it is inactive.
        EXPECT_FALSE(t.isActive());
        EXPECT_EQ(engine.service<TweenManager>().activeCount(), 0u);
    }
}

TEST_F(TweenTest, KillFromItsOwnUpdateSkipsCompletion) {
    int completions = 0;
    // Declared before the tween is made because the callback captures t by reference. The first
    // step comes only in advance, when t already holds the handle.
    Tween t;
    t = tween::value(0, 1, 0.5, [&](double v) {
            // The value is exactly 1 only in the last step, so the kill arrives when the duration
            // is already over and still has to suppress the completion.
            if (v == 1) t.kill();
        }).setOnComplete([&] { ++completions; });
    engine.advance(1.0);
    EXPECT_EQ(completions, 0);
}

TEST_F(TweenTest, TimeScaleZeroFreezesATweenUntilTimeRunsAgain) {
    auto& obj = GameObject::create("Mover");
    int completions = 0;
    tween::moveLocal(obj, {10, 0, 0}, 1.0).setEase(Ease::Linear).setOnComplete([&] {
        ++completions;
    });
    engine.advance(0.5);
    float x = obj.transform().localPosition().x;
    EXPECT_NEAR(x, 5, 1e-4);
    engine.setTimeScale(0);
    engine.advance(3.0);
    // Compared exactly, not within a tolerance: a frozen tween must not move the object at all.
    EXPECT_EQ(obj.transform().localPosition().x, x);
    EXPECT_TRUE(tween::isTweening(obj));
    engine.setTimeScale(1);
    engine.advance(0.5);
    EXPECT_EQ(obj.transform().localPosition(), glm::vec3(10, 0, 0));
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, RotationModesTurnTheWayAsked) {
    struct Case {
        float from, to;
        RotateMode mode;
        float midway;  // angle half-way through a linear tween
        float lowest, highest;
    };
    // Midway is the start plus half the distance travelled. The short way from 350 to 10 gives 350
    // + 20 / 2 = 360; following the numbers as given goes back 340 degrees and gives 350 - 340 / 2
    // = 180.
    const Case cases[] = {
        {0, 1277, RotateMode::FullTurns, 638.5f, 0, 1277},  // three and a half turns
        {350, 10, RotateMode::Shortest, 360, 350, 370},     // 20 degrees forward, not 340 back
        {350, 10, RotateMode::FullTurns, 180, 10, 350},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.to);
        auto& wheel = GameObject::create("Wheel");
        wheel.transform().setLocalEulerAngles({0, 0, c.from});
        std::vector<float> angles;
        tween::rotateLocal(wheel, {0, 0, c.to}, 2.0)
            .setRotateMode(c.mode)
            .setEase(Ease::Linear)
            .setOnUpdateVector([&](glm::vec3 e) { angles.push_back(e.z); });
        engine.advance(1.0);
        // The transform hands back the angle as it was set, so 638.5 and 360 are expected here and
        // not values wrapped into one turn.
        EXPECT_NEAR(wheel.transform().localEulerAngles().z, c.midway, 1e-3);
        engine.advance(1.0);
        // The last step lands on the angle asked for; the steps before it stay on the chosen way.
        ASSERT_EQ(angles.size(), 120u);
        EXPECT_EQ(angles.back(), c.to);
        EXPECT_EQ(wheel.transform().localEulerAngles().z, c.to);
        // The last step is left out because the short way climbs towards 370 and then lands on 10,
        // which lies below the lowest angle allowed for the way there. The size check above keeps
        // end() - 1 valid.
        auto [lo, hi] = std::minmax_element(angles.begin(), angles.end() - 1);
        EXPECT_GE(*lo, c.lowest - 1e-3f);
        EXPECT_LE(*hi, c.highest + 1e-3f);
    }
}

TEST_F(TweenTest, PathRunsThroughItsPointsFromFirstToLast) {
    std::vector<glm::vec3> points{{0, 0, 0}, {10, 10, 0}, {20, 0, 0}, {30, 10, 0}};
    CatmullRomPath path(points, 10);
    for (size_t i = 0; i < points.size(); ++i)
        EXPECT_LT(glm::length(path.curvePoint(static_cast<double>(i)) - points[i]), 1e-4f);
    EXPECT_EQ(path.pointAt(0), points.front());
    EXPECT_EQ(path.pointAt(1), points.back());
    // Constant speed: equal steps of progress cover nearly equal distances.
    double step = glm::length(path.pointAt(0.5) - path.pointAt(0.45));
    // Compares a stretch at the start of the path with one in its middle section. The curve
    // parameter alone does not advance at constant speed, so progress has to be mapped by distance
    // for the two to agree within 15%.
    EXPECT_NEAR(glm::length(path.pointAt(0.05) - path.pointAt(0.0)), step, step * 0.15);

    auto& fairy = GameObject::create("Fairy");
    std::vector<glm::vec3> seen;
    int completions = 0;
    tween::movePath(fairy, points, 1.0, 10)
        .setEase(Ease::Linear)
        .setOnUpdateVector([&](glm::vec3 p) { seen.push_back(p); })
        .setOnComplete([&] { ++completions; });
    engine.advance(1.5);
    ASSERT_EQ(seen.size(), 60u);
    // The first update comes one frame in, not at progress 0. The straight lines between the
    // points add up to 42.4, so one of 60 frames covers roughly 0.7, and 1.5 leaves room for the
    // curve being longer.
    EXPECT_LT(glm::length(seen.front() - points.front()), 1.5f);
    EXPECT_EQ(seen.back(), points.back());
    EXPECT_EQ(fairy.transform().position(), points.back());
    EXPECT_EQ(completions, 1);
}

TEST_F(TweenTest, SequencePlaysStepsInOrderEachFromWhereThePreviousLeft) {
    auto& tile = GameObject::create("Tile");
    std::vector<std::pair<std::string, long long>> events;
    // The text is captured by copy because the parameter is gone when the callback runs; events is
    // captured by reference and outlives the tweens.
    auto note = [&](std::string what) { return [&, what] { events.push_back({what, frame()}); }; };
    float secondStartX = -1;
    Tween back =
        tween::moveLocal(tile, {0, 0, 3}, 0.1).setEase(Ease::Linear).setOnComplete(note("back"));
    // Keeps the z of the first update only. -1 works as the unset mark because the tile's z stays
    // between 0 and 4.
    back.setOnUpdateVector([&](glm::vec3 p) {
        if (secondStartX < 0) secondStartX = p.z;
    });
    // The tweens handed to append wait for their turn instead of running from their creation;
    // otherwise the move back would also end in frame 7. Its start is read when its turn comes, so
    // it begins at 4 and not at the 0 where the tile stood when the tween was made.
    tween::sequence()
        .append(tween::moveLocal(tile, {0, 0, 4}, 0.1)
                    .setEase(Ease::Linear)
                    .setOnComplete(note("over")))
        .appendCallback(note("callback"))
        .appendInterval(0.1)
        .append(back)
        .setOnComplete(note("done"));
    engine.advance(1.0);
    using E = std::vector<std::pair<std::string, long long>>;
    // Each 0.1 s part takes 6 frames from frame 1: the first move ends in 7, the callback takes no
    // time, the interval ends in 13 and the second move in 19. The sequence completes in that same
    // frame, after its last tween.
    EXPECT_EQ(events, (E{{"over", 7}, {"callback", 7}, {"back", 19}, {"done", 19}}));
    EXPECT_NEAR(secondStartX, 4, 1e-4);  // the second move starts at the overshoot
    EXPECT_EQ(tile.transform().localPosition(), glm::vec3(0, 0, 3));
}

TEST_F(TweenTest, PingPongLoopsEndWhereTheyStarted) {
    std::vector<double> values;
    int completions = 0;
    tween::value(0, 1, 0.5, [&](double v) { values.push_back(v); })
        .setEase(Ease::Linear)
        .setLoops(2, LoopType::PingPong)
        .setOnComplete([&] { ++completions; });
    engine.advance(0.5);
    EXPECT_NEAR(values.back(), 1, 1e-9);
    engine.advance(1.0);
    EXPECT_EQ(values.back(), 0);
    // Two loops of 30 frames make 60 updates, so the turning point is reported once and nothing
    // follows the end. Completion belongs to the whole run, not to each loop.
    EXPECT_EQ(values.size(), 60u);
    EXPECT_EQ(completions, 1);
}

TEST(Easing, EveryCurveStartsAtZeroAndEndsAtOne) {
    for (Ease e : kAllEases) {
        SCOPED_TRACE(easeName(e));
        // The ends are compared exactly because tweens are expected to land on their targets
        // without rounding error.
        EXPECT_EQ(evaluateEase(e, 0), 0);
        EXPECT_EQ(evaluateEase(e, 1), 1);
        // An inner point catches a root or power taken outside its domain. No range is checked,
        // since curves such as InBack leave 0..1 on the way.
        EXPECT_TRUE(std::isfinite(evaluateEase(e, 0.37)));
    }
}

TEST(Easing, CurvesFollowThePennerFormulas) {
    struct Case {
        Ease ease;
        double t, expected;
    };
    // The expected values are worked out by hand. InOutQuad at 0.25 is 2 * 0.0625 = 0.125,
    // OutQuart at 0.5 is 1 - 0.5^4 = 0.9375, and InExpo at 0.5 is 2^-5 = 1/32. InBack is negative
    // because it first backs away from its target.
    const Case cases[] = {
        {Ease::Linear, 0.3, 0.3},
        {Ease::InQuad, 0.5, 0.25},
        {Ease::OutQuad, 0.5, 0.75},
        {Ease::InOutQuad, 0.25, 0.125},
        {Ease::InOutQuad, 0.75, 0.875},
        {Ease::InCubic, 0.5, 0.125},
        {Ease::OutQuart, 0.5, 0.9375},
        {Ease::InOutQuint, 0.5, 0.5},
        {Ease::InSine, 0.5, 1 - std::sqrt(0.5)},
        {Ease::OutSine, 0.5, std::sqrt(0.5)},
        {Ease::InExpo, 0.5, 1.0 / 32},
        {Ease::OutCirc, 0.5, std::sqrt(0.75)},
        {Ease::InBack, 0.5, -0.0876975},
        {Ease::OutBounce, 0.5, 0.765625},
        {Ease::InOutBounce, 0.5, 0.5},
        {Ease::OutElastic, 0.5, 1 + std::pow(2, -5) * std::sin(4.25 * 2 * std::numbers::pi / 3)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(easeName(c.ease));
        EXPECT_NEAR(evaluateEase(c.ease, c.t), c.expected, 1e-6);
    }
}

TEST_F(TweenTest, TransformTweensLandOnTheirTargetsInTheirOwnSpace) {
    struct Case {
        const char* name;
        std::function<Tween(GameObject&)> start;
        std::function<glm::vec3(GameObject&)> read;
        glm::vec3 target;
    };
    const Case cases[] = {
        {"local position",
         [](GameObject& g) {
             return tween::moveLocal(g, {1, 2, 3}, 0.5);
         },
         [](GameObject& g) { return g.transform().localPosition(); },
         {1, 2, 3}},
        {"world position",
         [](GameObject& g) {
             // Under the parent set up below, this world position is about (9.33, 6.16, 0)
             // locally: take off the offset of 10, turn back by 30 degrees and halve. A tween that
             // mixed up the spaces would miss it.
             return tween::move(g, {20, 20, 0}, 0.5);
         },
         [](GameObject& g) { return g.transform().position(); },
         {20, 20, 0}},
        {"scale",
         [](GameObject& g) {
             return tween::scale(g, {1.2f, 1.2f, 0}, 0.5);
         },
         [](GameObject& g) { return g.transform().localScale(); },
         {1.2f, 1.2f, 0}},
        {"world rotation",
         [](GameObject& g) {
             return tween::rotate(g, {0, 90, 0}, 0.5);
         },
         [](GameObject& g) { return g.transform().eulerAngles(); },
         {0, 90, 0}},
    };
    // Under a moved, turned and scaled parent, so local and world differ.
    auto& parent = GameObject::create("Parent");
    parent.transform().setLocalPosition({10, 0, 0});
    parent.transform().setLocalEulerAngles({0, 0, 30});
    parent.transform().setLocalScale({2, 2, 2});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& obj = GameObject::create("Card", &parent);
        glm::vec3 before = c.read(obj);
        // The factory returns the tween so that the ease can be set here for all cases. At half
        // time InSine has covered about 0.29 of the way.
        c.start(obj).setEase(Ease::InSine);
        engine.advance(0.25);
        glm::vec3 midway = c.read(obj);
        // Together with the next check this rules out both a tween that does nothing and one that
        // jumps to its target at once.
        EXPECT_GT(glm::length(midway - before), 0);
        EXPECT_LT(glm::length(midway - before), glm::length(c.target - before));
        engine.advance(0.5);
        // A small tolerance is needed because world values are converted through the parent's
        // transform and back.
        EXPECT_LT(glm::length(c.read(obj) - c.target), 1e-4f);
        EXPECT_FALSE(tween::isTweening(obj));
    }
}
