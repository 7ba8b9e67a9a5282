// 2D trigger contacts: shapes in world space, and enter/exit reporting to
// every component of both objects.
#include "engine/physics2d/physics2d.h"

#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/physics2d/collider2d.h"
#include "engine/tween/tween.h"

using namespace engine;

namespace {
// Runs 2D colliders inside a real engine and compares their reports with what the geometry
// predicts. One test asks pairs of shapes directly whether they overlap; the others step frames
// and read a shared event log that ContactLog components fill from the enter and exit callbacks.
// The constructor's step is frame 1, so the first step of a test is frame 2, and the frame numbers
// in the expected strings count from there.
struct Physics2DTest : ::testing::Test {
    std::vector<std::string> events;  // outlives the engine: teardown ends contacts too
    Engine engine;
    Physics2DTest() {
        engine.scenes().registerScene(0, "Physics", [](Scene&) {});
        engine.scenes().loadScene(0);
        engine.step();
    }
};

struct ContactLog : Component {
    std::vector<std::string>* events = nullptr;
    void onTriggerEnter2D(Collider2D& other) override { note("enter", other); }
    void onTriggerExit2D(Collider2D& other) override { note("exit", other); }
    void note(const char* what, Collider2D& other) {
        // The text carries the frame number so that a test can pin the exact frame of a contact.
        // The pointer is used unchecked, so events has to be set before the first contact.
        events->push_back(gameObject().name() + " " + what + " " + other.gameObject().name() +
                          " @" + std::to_string(engine::gameTime().frameCount));
    }
};

GameObject& circleAt(glm::vec2 p, float radius, GameObject* parent = nullptr) {
    auto& g = GameObject::create("Circle", parent);
    g.transform().setLocalPosition({p, 0});
    auto& c = g.addComponent<CircleCollider2D>();
    c.radius = radius;
    c.isTrigger = true;
    return g;
}

GameObject& boxAt(glm::vec2 p, glm::vec2 size, float angle) {
    auto& g = GameObject::create("Box");
    g.transform().setLocalPosition({p, 0});
    g.transform().setLocalEulerAngles({0, 0, angle});
    g.addComponent<BoxCollider2D>().size = size;
    return g;
}
}  // namespace

TEST_F(Physics2DTest, ShapesOverlapInWorldSpaceWithOrientedBoxes) {
    struct Case {
        const char* name;
        std::function<Collider2D&()> a, b;
        bool overlap;
    };
    auto circle = [](glm::vec2 p, float r) {
        return [=]() -> Collider2D& { return *circleAt(p, r).getComponent<Collider2D>(); };
    };
    auto box = [](glm::vec2 p, glm::vec2 s, float angle) {
        return [=]() -> Collider2D& { return *boxAt(p, s, angle).getComponent<Collider2D>(); };
    };
    // The turned 10 x 10 box has a corner at 5 * sqrt(2) = 7.07 on the x axis, and the circle at
    // 7.5 starts at 6.5. At (6, 6) the circle's centre is 8.49 from the middle along the diagonal,
    // where the side is only 5 away, so radius 1 falls short. The turned 2 x 2 box reaches 1.41,
    // and 1.41 + 1 is more than the 2.3 between the centres.
    const Case cases[] = {
        {"circles apart", circle({0, 0}, 1), circle({2.5f, 0}, 1), false},
        {"circles touching", circle({0, 0}, 1), circle({2, 0}, 1), true},
        {"circle beside an upright box", circle({7.5f, 0}, 1), box({0, 0}, {10, 10}, 0), false},
        {"same circle reaches a turned box's corner", circle({7.5f, 0}, 1),
         box({0, 0}, {10, 10}, 45), true},
        {"circle in the turned box's bounds but outside it", circle({6, 6}, 1),
         box({0, 0}, {10, 10}, 45), false},
        {"boxes apart", box({0, 0}, {2, 2}, 0), box({2.3f, 0}, {2, 2}, 0), false},
        {"turned box reaches its neighbour", box({0, 0}, {2, 2}, 45), box({2.3f, 0}, {2, 2}, 0),
         true},
        {"long thin boxes crossing", box({0, 0}, {20, 1}, 90), box({0, 5}, {20, 1}, 0), true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Collider2D& a = c.a();
        Collider2D& b = c.b();
        // Asked both ways round because circle against box and box against circle have to agree.
        // No step is needed between creating the pair and asking.
        EXPECT_EQ(a.overlaps(b), c.overlap);
        EXPECT_EQ(b.overlaps(a), c.overlap);
    }
}

TEST_F(Physics2DTest, PinOnARotatingWheelEntersAndLeavesThePointer) {
    auto& wheel = GameObject::create("Wheel");
    wheel.transform().setLocalScale({2, 2, 1});  // pins ride at twice their local offset
    auto& pin = circleAt({50, 0}, 2.5f, &wheel);
    pin.setName("Pin");
    pin.addComponent<ContactLog>().events = &events;
    auto& pointer = boxAt({0, 100}, {10, 10}, 0);
    pointer.setName("Pointer");
    pointer.addComponent<ContactLog>().events = &events;
    engine.step();
    EXPECT_TRUE(events.empty());

    // Half a turn in 3 s: one degree per frame from frame 3 on; the contact check of frame k
    // sees the wheel as the tween left it in frame k - 1, at k - 3 degrees. The pin (world
    // radius 5, 100 from the hub) reaches the 10 x 10 pointer from 85 degrees to 95 degrees.
    tween::rotateLocal(wheel, {0, 0, 180}, 3.0).setEase(Ease::Linear);
    engine.advance(3.5);
    // At 84 degrees the pin's centre is 10.5 to the side, 5.5 from the box and out of reach; at 85
    // it is 8.7 to the side and 3.7 away. Frame 88 sees 85 degrees, and frame 99 sees 96, the
    // first angle past the contact.
    EXPECT_EQ(events, (std::vector<std::string>{"Pin enter Pointer @88", "Pointer enter Pin @88",
                                                "Pin exit Pointer @99", "Pointer exit Pin @99"}));
}

TEST_F(Physics2DTest, DeactivationEndsAContactAtOnceAndSolidPairsStaySilent) {
    auto& a = circleAt({0, 0}, 1);
    a.setName("A");
    a.addComponent<ContactLog>().events = &events;
    auto& b = circleAt({1, 0}, 1);
    b.setName("B");
    b.addComponent<ContactLog>().events = &events;
    // The two boxes overlap from x = 20 to 21, but neither is a trigger, so their logs must add
    // nothing to the expected events.
    auto& solid1 = boxAt({20, 0}, {2, 2}, 0);
    auto& solid2 = boxAt({21, 0}, {2, 2}, 0);
    solid1.addComponent<ContactLog>().events = &events;
    solid2.addComponent<ContactLog>().events = &events;
    engine.step();
    engine.step();
    // Frame 2 reports the contact and frame 3 adds nothing, because a lasting contact is not
    // reported again.
    EXPECT_EQ(events, (std::vector<std::string>{"A enter B @2", "B enter A @2"}));
    EXPECT_TRUE(engine.service<Physics2D>().isTouching(*a.getComponent<Collider2D>(),
                                                       *b.getComponent<Collider2D>()));
    events.clear();
    b.setActive(false);
    // No step runs before this check: setActive itself delivers the exits, and the object just
    // switched off still hears its own.
    EXPECT_EQ(events, (std::vector<std::string>{"A exit B @3", "B exit A @3"}));
    b.setActive(true);
    engine.step();
    EXPECT_EQ(events.size(), 4u);  // touching again in the next frame
}
