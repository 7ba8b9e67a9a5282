// The scene tree's lifecycle contract, checked with a probe that records every callback.
#include <gtest/gtest.h>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"

using namespace engine;

namespace {
// Shared by all probes, which are created through addComponent and get only a tag. The fixture
// points it at its own log; while it is null, callbacks go unrecorded.
std::vector<std::string>* journal = nullptr;

// Frame callbacks are counted instead of logged, so the expected logs do not depend on how many
// frames a test runs.
class Probe : public Component {
public:
    explicit Probe(std::string tag) : tag_(std::move(tag)) {}
    void awake() override { note("awake"); }
    void onEnable() override { note("enable"); }
    void start() override { note("start"); }
    void update() override { ++updates; }
    void lateUpdate() override { ++lateUpdates; }
    void onDisable() override { note("disable"); }
    void onDestroy() override { note("destroy"); }
    void onApplicationPause(bool p) override { note(p ? "pause" : "resume"); }
    void onApplicationQuit() override { note("quit"); }
    int updates = 0;
    int lateUpdates = 0;

private:
    void note(const char* what) {
        if (journal) journal->push_back(tag_ + ":" + what);
    }
    std::string tag_;
};

struct LifecycleTest : ::testing::Test {
    // Declared before the engine, so it is destroyed after it.
    std::vector<std::string> log;
    Engine engine;
    LifecycleTest() {
        journal = &log;
        // An empty scene is loaded and stepped first, so objects made in a test body join a
        // running scene and wake at once.
        engine.scenes().registerScene(0, "Test", [](Scene&) {});
        engine.scenes().loadScene(0);
        engine.step();
    }
    // Runs before the engine member is destroyed, so callbacks during its teardown are not written
    // to the log.
    ~LifecycleTest() override { journal = nullptr; }
};
}  // namespace

TEST_F(LifecycleTest, SceneBuilderFieldsAreSetBeforeAwakeAndStartRunsChildrenFirst) {
    // The builder runs to its end before any callback. Then each phase covers the whole tree
    // before the next one begins: awake and enable go parent first, start goes child first.
    engine.scenes().registerScene(1, "Built", [](Scene&) {
        auto& parent = GameObject::create("Parent");
        parent.addComponent<Probe>("p");
        auto& child = GameObject::create("Child", &parent);
        child.addComponent<Probe>("c");
        journal->push_back("builder done");
    });
    engine.scenes().loadScene("Built");
    engine.step();
    EXPECT_EQ(log, (std::vector<std::string>{"builder done", "p:awake", "c:awake", "p:enable", "c:enable",
                                             "c:start", "p:start"}));
}

TEST_F(LifecycleTest, StartRunsOnceBeforeFirstUpdateAndDisableStopsUpdates) {
    auto& obj = GameObject::create("Obj");
    auto& probe = obj.addComponent<Probe>("x");
    // Outside a scene builder, awake and enable already run inside addComponent, while start waits
    // for the next step.
    EXPECT_EQ(log, (std::vector<std::string>{"x:awake", "x:enable"}));
    engine.step();
    EXPECT_EQ(probe.updates, 1);
    EXPECT_EQ(probe.lateUpdates, 1);
    obj.setActive(false);
    // Many frames pass here, so a component that was still being updated would clearly show in the
    // count.
    engine.advance(0.5);
    EXPECT_EQ(probe.updates, 1);
    obj.setActive(true);
    engine.step();
    EXPECT_EQ(probe.updates, 2);
    // Reactivation brings a second enable, but no second awake or start.
    EXPECT_EQ(log, (std::vector<std::string>{"x:awake", "x:enable", "x:start", "x:disable", "x:enable"}));
}

TEST_F(LifecycleTest, AwakeWaitsForFirstActivation) {
    auto& obj = GameObject::create("Obj");
    // Deactivated before the component is added, so that neither awake nor enable may run until
    // the object first becomes active.
    obj.setActive(false);
    obj.addComponent<Probe>("x");
    EXPECT_TRUE(log.empty());
    obj.setActive(true);
    EXPECT_EQ(log, (std::vector<std::string>{"x:awake", "x:enable"}));
}

TEST_F(LifecycleTest, DestroyIsDeferredToFrameEndChildrenFirstAndRefsGoStale) {
    auto& parent = GameObject::create("Parent");
    parent.addComponent<Probe>("p");
    auto& child = GameObject::create("Child", &parent);
    child.addComponent<Probe>("c");
    engine.step();
    log.clear();
    Ref<GameObject> ref(&parent);
    Ref<Probe> probeRef(child.getComponent<Probe>());
    // destroy only schedules the removal: the reference still holds and no callback has run until
    // the step below completes.
    destroy(parent);
    EXPECT_TRUE(ref);
    EXPECT_TRUE(log.empty());
    engine.step();
    EXPECT_FALSE(ref);
    EXPECT_FALSE(probeRef);
    // Using a stale reference throws instead of reaching freed memory.
    EXPECT_THROW(probeRef->updates, std::logic_error);
    // Each object finishes its disable and destroy pair before the next begins, and the child goes
    // before its parent.
    EXPECT_EQ(log, (std::vector<std::string>{"c:disable", "c:destroy", "p:disable", "p:destroy"}));
}

TEST_F(LifecycleTest, ChangingTheTreeDuringUpdateIsSafe) {
    // Every update adds one root object and destroys its own, so the list of roots changes while
    // the frame is walking it.
    struct Spawner : Component {
        int frames = 0;
        void update() override {
            ++frames;
            auto& o = GameObject::create("Spawned" + std::to_string(frames));
            o.addComponent<Spawner>();
            destroy(gameObject());
        }
    };
    GameObject::create("Root").addComponent<Spawner>();
    for (int i = 0; i < 5; ++i) engine.step();
    ASSERT_EQ(engine.scenes().activeScene()->roots().size(), 1u);
    // Each spawned component counts its frames from 0 and is destroyed after its first update, so
    // the name never gets past "Spawned1".
    EXPECT_EQ(engine.scenes().activeScene()->roots()[0]->name(), "Spawned1");
}

TEST_F(LifecycleTest, PauseResumeAndQuitReachActiveComponents) {
    GameObject::create("Obj").addComponent<Probe>("x");
    engine.step();
    log.clear();
    engine.setPaused(true);
    engine.setPaused(false);
    engine.quit();
    // Quitting notifies the components and sets the flag, but does not itself disable or destroy
    // them.
    EXPECT_EQ(log, (std::vector<std::string>{"x:pause", "x:resume", "x:quit"}));
    EXPECT_TRUE(engine.quitRequested());
}

TEST_F(LifecycleTest, PersistentObjectsSurviveSceneLoads) {
    engine.scenes().registerScene(1, "Other", [](Scene&) { GameObject::create("Fresh"); });
    auto& keep = GameObject::create("Keep");
    keep.addComponent<Probe>("k");
    // Exempts this object from the scene change; "Gone", made the same way without this call, must
    // disappear.
    dontDestroyOnLoad(keep);
    GameObject::create("Gone").addComponent<Probe>("g");
    engine.scenes().loadScene(1);
    engine.step();
    EXPECT_NE(findObject("Keep"), nullptr);
    EXPECT_NE(findObject("Fresh"), nullptr);
    EXPECT_EQ(findObject("Gone"), nullptr);
    EXPECT_EQ(engine.scenes().activeScene()->name(), "Other");
}

TEST_F(LifecycleTest, SiblingOrderAndPathsFindObjects) {
    auto& canvas = GameObject::createUI("Canvas");
    auto& a = GameObject::createUI("A", &canvas);
    GameObject::createUI("B", &canvas);
    auto& deep = GameObject::createUI("Deep", &a);
    EXPECT_EQ(canvas.child(1).name(), "B");
    EXPECT_EQ(findObject("Canvas/A/Deep"), &deep);
    EXPECT_EQ(findObject("**/Deep"), &deep);
    a.transform().setAsLastSibling();
    EXPECT_EQ(canvas.child(0).name(), "B");
    // Only A is switched off, yet Deep can no longer be found by the global search, because an
    // inactive parent makes its children inactive too.
    a.setActive(false);
    EXPECT_EQ(findObject("Deep"), nullptr);
    EXPECT_EQ(canvas.find("A/Deep"), &deep);  // transform find includes inactive
}
