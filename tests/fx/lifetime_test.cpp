// Self-destroying effects, resource pre-loading and the two-height placer.
#include "engine/device/random.h"
#include "fx/delay_destroy.h"
#include "fx/load_resources.h"
#include "fx/slight_move_y.h"
#include "fx_scene.h"

using namespace engine;

namespace {
// Covers three small components that act on their own object when it starts or wakes: one destroys
// it after a delay, one loads sprite folders, one places it at one of two heights. Each test sets
// the component's fields first, then lets the object start and moves time with engine.advance. No
// state beyond the base fixture is needed.
struct LifetimeTest : fxtest::FxScene {};
}  // namespace

TEST_F(LifetimeTest, DelayDestroyRemovesItsObjectAfterTheDelayFromStart) {
    auto& obj = GameObject::create("Spark");
    obj.addComponent<tarvolo::fx::DelayDestroy>().delayTime = 1.5f;
    // The object is destroyed during the test, so its existence is asked through a Ref; the plain
    // reference must not be used after that.
    Ref<GameObject> ref(obj);
    engine.step();  // start() runs here
    engine.advance(1.4);
    // 1.4 is still short of the 1.5 delay; the next advance brings the total to 1.6.
    EXPECT_TRUE(ref.isValid());
    engine.advance(0.2);
    EXPECT_FALSE(ref.isValid());
}

TEST_F(LifetimeTest, DelayDestroyOnACopyCountsFromTheCopysStart) {
    auto& original = GameObject::create("Template");
    original.setActive(false);
    original.addComponent<tarvolo::fx::DelayDestroy>().delayTime = 3;
    // Longer than the delay of 3, spent while the template is inactive. If this time counted, for
    // the template or for its copy, the checks below would fail.
    engine.advance(5);
    auto& copy = instantiate(original);
    copy.setActive(true);
    Ref<GameObject> ref(copy);
    engine.advance(2.9);
    EXPECT_TRUE(ref.isValid());
    engine.advance(0.2);
    EXPECT_FALSE(ref.isValid());
    EXPECT_FALSE(original.isDestroying());
}

TEST_F(LifetimeTest, LoadResourcesTouchesEveryFolderWhenCreated) {
    addFrames("Chest/Have", 6);
    addFrames("Chest/Empty", 4);
    auto& obj = GameObject::create("Loader");
    obj.setActive(false);
    auto& loader = obj.addComponent<tarvolo::fx::LoadResources>();
    loader.resourcePath = {"Chest/Have", "Chest/Empty", "Missing"};
    obj.setActive(true);
    // 6 + 4 frames. The missing folder adds nothing and does not stop the loading.
    EXPECT_EQ(loader.loadedCount(), 10u);
}

TEST_F(LifetimeTest, SlightMoveYOnlyEverYieldsTheTwoHeightsBothReached) {
    // A fixed seed makes the 200 picks the same on every run, so the bounds at the end cannot fail
    // by chance.
    engine.service<RandomStreams>().setMasterSeed(7);
    auto& obj = GameObject::createUI("Panel");
    obj.transform().setAnchoredPosition({55, 12});
    obj.addComponent<tarvolo::fx::SlightMoveY>();
    int low = 0, high = 0;
    for (int i = 0; i < 200; ++i) {
        // Each off and on again makes the component place the panel anew. The starting x of 55
        // must be gone after the first pick.
        obj.setActive(false);
        obj.setActive(true);
        const glm::vec2 p = obj.transform().anchoredPosition();
        ASSERT_EQ(p.x, 0);
        if (p.y == 278.32f)
            ++low;
        else if (p.y == 408.0f)
            ++high;
        else
            FAIL() << p.y;
    }
    // Equal chances: 200 fair picks land well inside [70, 130] for either height.
    EXPECT_GT(low, 70);
    EXPECT_GT(high, 70);
}
