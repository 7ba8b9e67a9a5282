// Self-destroying effects and resource pre-loading.
#include "fx/delay_destroy.h"
#include "fx/load_resources.h"
#include "fx_scene.h"

using namespace engine;

namespace {
struct LifetimeTest : fxtest::FxScene {};
}  // namespace

TEST_F(LifetimeTest, DelayDestroyRemovesItsObjectAfterTheDelayFromStart) {
    auto& obj = GameObject::create("Spark");
    obj.addComponent<fx::DelayDestroy>().delayTime = 1.5f;
    Ref<GameObject> ref(obj);
    engine.step();  // start() runs here
    engine.advance(1.4);
    EXPECT_TRUE(ref.isValid());
    engine.advance(0.2);
    EXPECT_FALSE(ref.isValid());
}

TEST_F(LifetimeTest, DelayDestroyOnACopyCountsFromTheCopysStart) {
    auto& original = GameObject::create("Template");
    original.setActive(false);
    original.addComponent<fx::DelayDestroy>().delayTime = 3;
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
    auto& loader = obj.addComponent<fx::LoadResources>();
    loader.resourcePath = {"Chest/Have", "Chest/Empty", "Missing"};
    obj.setActive(true);
    EXPECT_EQ(loader.loadedCount(), 10u);
}
