// The core contracts game code leans on: scaled waits, routine ownership,
// tasks finished on other threads, invokes and messages by name, deferred
// destruction and instantiation.
#include <gtest/gtest.h>

#include <thread>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"

using namespace engine;

namespace {
// Drives a real engine frame by frame and checks on which frame, and on which thread, routines,
// tasks, invokes, messages, destruction and copying take effect. The fixture loads one empty scene
// and steps once, so each test starts with a scene in place. Time moves only through step(), which
// is one frame, and advance(), which covers a number of seconds in frames of 1/60 s, so expected
// counts can be worked out exactly. Routines report through plain pointers to the tests' locals,
// so a routine must not be resumed once those locals are gone.
struct CoreTest : ::testing::Test {
    Engine engine;
    CoreTest() {
        engine.scenes().registerScene(0, "Core", [](Scene&) {});
        engine.scenes().loadScene(0);
        engine.step();
    }
};

// Has no behaviour of its own; it gives routines an owner that can be disabled or destroyed.
struct Host : Component {};

// Sets a flag when the routine's frame (and so this local) is destroyed.
struct FrameGuard {
    // Written from the destructor, so the flag must outlive the routine's frame.
    bool* gone;
    ~FrameGuard() { *gone = true; }
};

// The flag is set after the wait, so it turns true only when the engine resumes the routine.
Routine waitThenMark(double seconds, bool realtime, bool* done) {
    if (realtime)
        co_await WaitForSecondsRealtime{seconds};
    else
        co_await WaitForSeconds{seconds};
    *done = true;
}

// The loop never returns, so the guard can only be destroyed when the engine drops the suspended
// frame. That is how a test tells a routine that was really released from one that is just no
// longer resumed.
Routine countFrames(int* frames, bool* gone) {
    FrameGuard guard{gone};
    for (;;) {
        co_await nextFrame();
        ++*frames;
    }
}

// The increment follows the await, so the count equals the number of times the routine was
// resumed.
Routine countFramesFree(int* frames) {
    for (;;) {
        co_await nextFrame();
        ++*frames;
    }
}

// Ends in the frame of its last resumption: with 3 it is resumed three times and finishes during
// the third.
Routine finishAfter(int frames) {
    for (int i = 0; i < frames; ++i) co_await nextFrame();
}

// The stop call runs inside this routine's own resumption, while the engine is still working
// through the routines of that frame.
Routine stopOthersAfter(int frames, Component* victim) {
    for (int i = 0; i < frames; ++i) co_await nextFrame();
    victim->stopAllRoutines();
}

// Awaiting yields the finished task itself and does not throw for a failed one, so the status can
// be reported in every case.
Routine awaitTask(Task<int> task, std::thread::id* resumedOn, TaskStatus* status, int* value) {
    Task<int> t = co_await task;
    *resumedOn = std::this_thread::get_id();
    *status = t.status();
    // result() throws on a faulted or canceled task, so `value` keeps the caller's initial number
    // then.
    if (t.isCompleted()) *value = t.result();
}
}  // namespace

TEST_F(CoreTest, TimeScaleZeroHaltsScaledWaitsOnly) {
    for (bool realtime : {false, true}) {
        SCOPED_TRACE(realtime ? "realtime wait" : "scaled wait");
        auto& host = GameObject::create("Host").addComponent<Host>();
        bool done = false;
        host.startRoutine(waitThenMark(3.0, realtime, &done));
        engine.advance(1.0);
        engine.setTimeScale(0);
        // The realtime wait has now seen 11 seconds and is over. The scaled one has seen only 1 of
        // its 3 seconds; the advance after the scale is restored brings it to 3 - 1/60, so it
        // needs one more frame.
        engine.advance(10.0);
        EXPECT_EQ(done, realtime);
        engine.setTimeScale(1);
        engine.advance(2.0 - 1.0 / 60);
        EXPECT_EQ(done, realtime);  // one frame of the 3 scaled seconds is still to go
        engine.step();
        EXPECT_TRUE(done);
    }
}

TEST_F(CoreTest, RoutineEndsWithItsObjectButNotWithItsComponentDisabled) {
    // `act` receives both the object and its component, so a row can hit either of them or the
    // parent.
    struct Case {
        const char* name;
        std::function<void(GameObject&, Component&)> act;
        bool keepsRunning;
    };
    const Case cases[] = {
        {"object deactivated", [](GameObject& g, Component&) { g.setActive(false); }, false},
        {"parent deactivated", [](GameObject& g, Component&) { g.parent()->setActive(false); },
         false},
        {"object destroyed", [](GameObject& g, Component&) { destroy(g); }, false},
        {"component destroyed", [](GameObject&, Component& c) { destroy(c); }, false},
        {"component disabled", [](GameObject&, Component& c) { c.setEnabled(false); }, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& parent = GameObject::create("Parent");
        auto& obj = GameObject::create("Obj", &parent);
        auto& host = obj.addComponent<Host>();
        int frames = 0;
        bool gone = false;
        RoutineHandle h = host.startRoutine(countFrames(&frames, &gone));
        engine.advance(0.5);
        // Half a second at 60 frames per second.
        EXPECT_EQ(frames, 30);
        c.act(obj, host);
        engine.step();  // destruction lands at the end of this frame
        // Taken after the step, so it does not matter whether the routine still ran in the frame
        // of the destruction.
        int after = frames;
        engine.advance(0.5);
        EXPECT_EQ(frames > after, c.keepsRunning);
        EXPECT_EQ(h.isRunning(), c.keepsRunning);
        EXPECT_EQ(gone, !c.keepsRunning);  // the routine's frame and its locals are gone
        // In the "component disabled" case the routine is still alive here. Destroying its object
        // and stepping ends it while `frames` and `gone` still exist; otherwise the next pass
        // would leave it writing to dead locals.
        destroy(parent);
        engine.step();
    }
}

TEST_F(CoreTest, StoppingOneRoutineOrAllOfAnOwner) {
    auto& a = GameObject::create("A").addComponent<Host>();
    auto& b = GameObject::create("B").addComponent<Host>();
    int a1 = 0, a2 = 0, b1 = 0;
    RoutineHandle h1 = a.startRoutine(countFramesFree(&a1));
    a.startRoutine(countFramesFree(&a2));
    b.startRoutine(countFramesFree(&b1));
    engine.step();
    a.stopRoutine(h1);
    EXPECT_FALSE(h1.isRunning());
    h1.stop();  // stopping a stale handle is harmless
    engine.step();
    // All three ran in the first frame; the stopped one stays at 1 while its sibling under the
    // same owner goes on to 2.
    EXPECT_EQ((std::vector<int>{a1, a2, b1}), (std::vector<int>{1, 2, 2}));
    a.stopAllRoutines();
    engine.step();
    EXPECT_EQ((std::vector<int>{a1, a2, b1}), (std::vector<int>{1, 2, 3}));
    // Only b's routine is left, so stopped routines are also dropped from the engine's count and
    // not merely skipped.
    EXPECT_EQ(engine.runningRoutineCount(), 1u);
}

TEST_F(CoreTest, StoppingRoutinesFromInsideARoutineSkipsNoOtherRoutine) {
    // In one frame a routine ends, a second stops a third owner's routines, and a
    // fourth further down the list must still be resumed in that same frame.
    auto& owner = GameObject::create("Owner").addComponent<Host>();
    auto& victim = GameObject::create("Victim").addComponent<Host>();
    auto& counter = GameObject::create("Counter").addComponent<Host>();
    int victimFrames = 0, frames = 0;
    // The starting order is the point of the test. In frame 3 the first routine ends and the
    // second removes the victim's, both ahead of the counter, so a list that shifted during the
    // walk would skip the counter and leave it at 2.
    owner.startRoutine(finishAfter(3));
    owner.startRoutine(stopOthersAfter(3, &victim));
    victim.startRoutine(countFramesFree(&victimFrames));
    counter.startRoutine(countFramesFree(&frames));
    for (int i = 1; i <= 6; ++i) {
        engine.step();
        EXPECT_EQ(frames, i);
    }
    // The victim ran in frames 1 and 2; in frame 3 it was stopped before its turn came.
    EXPECT_EQ(victimFrames, 2);
}

TEST_F(CoreTest, RoutineAwaitingATaskFinishedOnAnotherThreadResumesOnTheMainThread) {
    const auto mainThread = std::this_thread::get_id();
    auto& host = GameObject::create("Host").addComponent<Host>();
    TaskSource<int> source;
    std::thread::id resumedOn, thenOn, chainedOn;
    TaskStatus status = TaskStatus::Pending;
    int value = 0, chained = 0;
    host.startRoutine(awaitTask(source.task(), &resumedOn, &status, &value));
    // The second continuation hangs on the task returned by the first, so it sees the doubled
    // value: 21 * 2 = 42, then 42 + 1 = 43.
    source.task()
        .then([&](const Task<int>& t) {
            thenOn = std::this_thread::get_id();
            return t.result() * 2;
        })
        .then([&](const Task<int>& t) {
            chainedOn = std::this_thread::get_id();
            chained = t.result() + 1;
        });
    engine.step();
    EXPECT_EQ(status, TaskStatus::Pending);
    std::thread worker([&] { source.setResult(21); });
    // Joining first makes sure the result is already set, so a status still pending shows that
    // delivery waits for a frame and not for the worker.
    worker.join();
    EXPECT_EQ(status, TaskStatus::Pending);  // nothing runs off the frame loop
    engine.step();
    EXPECT_EQ(status, TaskStatus::Completed);
    EXPECT_EQ(value, 21);
    EXPECT_EQ(resumedOn, mainThread);
    EXPECT_EQ(thenOn, mainThread);
    // The second continuation depends on a task that the first one completes during the previous
    // step, so its result is checked only after one more frame.
    engine.step();
    EXPECT_EQ(chained, 43);
    EXPECT_EQ(chainedOn, mainThread);
}

// A task whose producer goes away without ending it lets go of what its continuations hold
// (a scene's component, say), and one that ends still hands its continuation its result.
TEST_F(CoreTest, ATaskThatNeverEndsLetsGoOfItsContinuationsWhenItsLastHandleGoes) {
    auto held = std::make_shared<int>(7);
    std::weak_ptr<int> watch = held;
    {
        TaskSource<int> source;
        // The lambda takes its own shared copy, and the task handles made here are temporaries, so
        // the end of the block drops the last way to finish the task.
        source.task().then([held](const Task<int>&) { return *held; });
        // From here the continuation is the sole owner, so `watch` tells directly whether the
        // continuation still exists.
        held.reset();
        EXPECT_FALSE(watch.expired());  // still waiting for its task
    }
    EXPECT_TRUE(watch.expired());

    int seen = 0;
    {
        TaskSource<int> source;
        source.task().then([&](const Task<int>& t) { seen = t.result(); });
        // Once a result is set, the continuation must survive the loss of the source until the
        // next frame runs it.
        source.setResult(42);
    }  // every handle is gone before the continuation runs
    engine.step();
    EXPECT_EQ(seen, 42);
}

TEST_F(CoreTest, FaultedAndCanceledTasksEndOnceAndReachTheirContinuations) {
    struct Case {
        const char* name;
        std::function<void(TaskSource<int>&)> finish;
        TaskStatus status;
        std::string error;
    };
    const Case cases[] = {
        {"faulted", [](TaskSource<int>& s) { s.setError("Permission denied"); },
         TaskStatus::Faulted, "Permission denied"},
        {"canceled", [](TaskSource<int>& s) { s.setCanceled(); }, TaskStatus::Canceled, "canceled"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto& host = GameObject::create("Host").addComponent<Host>();
        TaskSource<int> source;
        std::thread::id resumedOn;
        TaskStatus seen = TaskStatus::Pending;
        // A number no case produces, so a result read by mistake would show.
        int value = -1;
        host.startRoutine(awaitTask(source.task(), &resumedOn, &seen, &value));
        std::string thenError;
        // The continuation stores the error before it calls result(), whose exception then ends
        // the task returned by then().
        Task<int> rethrown = source.task().then([&](const Task<int>& t) {
            thenError = t.error();
            return t.result();  // throws: the task has no result
        });
        std::thread worker([&] { c.finish(source); });
        worker.join();
        // The refused call must also leave the first outcome alone, which the status and error
        // checks below confirm.
        EXPECT_FALSE(source.setResult(5));  // a task ends once
        engine.step();
        EXPECT_EQ(seen, c.status);
        EXPECT_EQ(value, -1);
        EXPECT_EQ(source.task().error(), c.error);
        EXPECT_THROW(source.task().result(), std::logic_error);
        EXPECT_EQ(thenError, c.error);
        // Holds for the canceled case as well: an exception leaving a continuation makes the
        // returned task faulted, not canceled, with the original error text inside its message.
        EXPECT_TRUE(rethrown.isFaulted());
        EXPECT_NE(rethrown.error().find(c.error), std::string::npos);
    }
}

namespace {
// The constructor binds strings to member functions; invoke() and sendMessage() find a method by
// such a string, so a name that is not registered counts as missing.
struct Invoker : Component {
    int ticks = 0, onces = 0;
    std::vector<long long> onceFrames;
    int lastArg = 0;
    Invoker() {
        registerMethod("Tick", &Invoker::tick);
        registerMethod("Once", &Invoker::once);
        registerMethod("Selected", &Invoker::selected);
    }
    void tick() { ++ticks; }
    void once() {
        ++onces;
        // Stores the frame number rather than a flag, so a test can check the exact frame of the
        // call.
        onceFrames.push_back(engine::gameTime().frameCount);
    }
    void selected(int arg) { lastArg = arg; }
};
}  // namespace

TEST_F(CoreTest, InvokeByNameFiresOnceAfterItsDelay) {
    auto& inv = GameObject::create("Inv").addComponent<Invoker>();
    long long start = engine.time().frameCount;
    inv.invoke("Once", 1.0);
    EXPECT_TRUE(inv.isInvoking("Once"));
    EXPECT_TRUE(inv.isInvoking());
    engine.advance(3.0);
    // A delay of 1.0 is due 60 frames after the start. Advancing three seconds and expecting a
    // single entry also shows that the call does not repeat.
    EXPECT_EQ(inv.onceFrames, (std::vector<long long>{start + 60}));
    EXPECT_FALSE(inv.isInvoking("Once"));
}

TEST_F(CoreTest, InvokeRepeatingRunsUntilCancelled) {
    auto& inv = GameObject::create("Inv").addComponent<Invoker>();
    inv.invokeRepeating("Tick", 0.5, 0.25);
    inv.invoke("Once", 2.0);
    // This is 29 frames, one short of the first call at 0.5 s. The next advance adds 31 and
    // reaches 1.0 s, where the third call is due.
    engine.advance(0.5 - 1.0 / 60);
    EXPECT_EQ(inv.ticks, 0);
    engine.advance(1.0 / 60 + 0.5);  // 0.5, 0.75, 1.0
    EXPECT_EQ(inv.ticks, 3);
    inv.cancelInvoke("Tick");
    EXPECT_FALSE(inv.isInvoking("Tick"));
    EXPECT_TRUE(inv.isInvoking("Once"));  // cancelling one name leaves the others
    // Ends exactly at 2.0 s, when "Once" is due, and spans four more due times of the cancelled
    // "Tick".
    engine.advance(1.0);
    EXPECT_EQ(inv.ticks, 3);
    EXPECT_EQ(inv.onces, 1);
    inv.invokeRepeating("Tick", 0.1, 0.1);
    // Without a name everything pending on the component is dropped, here before the first call
    // was due.
    inv.cancelInvoke();
    engine.advance(1.0);
    EXPECT_EQ(inv.ticks, 3);
    EXPECT_FALSE(inv.isInvoking());
}

TEST_F(CoreTest, InvokeOfAnUnknownNameIsLoggedAndADestroyedOwnerStopsItsInvokes) {
    LogCapture log;
    auto& inv = GameObject::create("Inv").addComponent<Invoker>();
    inv.invoke("Missing", 0.1);
    // No frame has passed yet, so the unknown name is reported by the invoke() call itself and not
    // when the delay runs out.
    EXPECT_TRUE(log.contains("Trying to Invoke method: Inv.Missing couldn't be called."));
    EXPECT_FALSE(inv.isInvoking());
    Ref<Invoker> ref(&inv);
    inv.invokeRepeating("Tick", 0.1, 0.1);
    destroy(inv.gameObject());
    // Covers many due times of "Tick"; an invoke that outlived its owner would be called on a
    // destroyed component.
    engine.advance(1.0);
    EXPECT_FALSE(ref);
}

TEST_F(CoreTest, SendMessageReachesReceiversAndReportsMissingOnesOnlyWhenRequired) {
    struct Case {
        const char* method;
        SendMessageOptions options;
        bool errorLogged;
        // Both the value sent and the value expected afterwards. The "Nobody" rows use 0, which
        // matches the reset before each send.
        int arg;
    };
    const Case cases[] = {
        {"Selected", SendMessageOptions::RequireReceiver, false, 7},
        {"Selected", SendMessageOptions::DontRequireReceiver, false, 9},
        {"Nobody", SendMessageOptions::RequireReceiver, true, 0},
        {"Nobody", SendMessageOptions::DontRequireReceiver, false, 0},
    };
    auto& obj = GameObject::create("Item");
    auto& inv = obj.addComponent<Invoker>();
    obj.addComponent<Host>();  // a component without the method is skipped
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.method) + (c.errorLogged ? " required" : ""));
        // A new capture for each case, so the error of the third row is not found again in the
        // fourth, which sends the same name.
        LogCapture log;
        inv.lastArg = 0;
        obj.sendMessage(c.method, c.arg, c.options);
        EXPECT_EQ(inv.lastArg, c.arg);
        EXPECT_EQ(log.contains("SendMessage " + std::string(c.method) + " has no receiver!"),
                  c.errorLogged);
    }
}

TEST_F(CoreTest, DestroyedObjectIsGoneFromTheNextFrameOrAfterItsDelay) {
    struct Case {
        double delay;
        int framesStillThere;
    };
    // With no delay the object goes in the first step. With 1.0 s it survives 59 steps and goes in
    // the 60th.
    for (Case c : {Case{0, 0}, Case{1.0, 59}}) {
        SCOPED_TRACE(c.delay);
        auto& obj = GameObject::create("Doomed");
        obj.addComponent<Host>();
        Ref<GameObject> ref(&obj);
        Ref<Host> comp(obj.getComponent<Host>());
        destroy(obj, c.delay);
        EXPECT_TRUE(ref);  // still there for the rest of this frame
        for (int i = 0; i < c.framesStillThere; ++i) engine.step();
        EXPECT_TRUE(ref);
        EXPECT_EQ(findObject("Doomed"), &obj);
        engine.step();
        // A Ref turns empty when its target is destroyed, for the object and for its component
        // alike, so holders can test it instead of keeping a dangling pointer.
        EXPECT_FALSE(ref);
        EXPECT_FALSE(comp);
        EXPECT_EQ(ref.get(), nullptr);
        EXPECT_EQ(findObject("Doomed"), nullptr);
    }
}

namespace {
struct Spinner : Cloneable<Spinner> {
    int speed = 0;
    Ref<GameObject> hub;  // points into the object's own subtree
    // Stays at -1 if awake never runs, which differs from running with no children.
    int childrenSeenAtAwake = -1;
    void awake() override { childrenSeenAtAwake = gameObject().childCount(); }
    // A copied reference would still point at the original's hub; the map leads from an original
    // object to its copy.
    void onCloned(const CloneMap& map) override { hub = map.remap(hub); }
};
struct Plain : Component {};  // not copyable
}  // namespace

TEST_F(CoreTest, InstantiateCopiesCloneableComponentsAndChildren) {
    LogCapture log;
    auto& original = GameObject::create("Wheel");
    original.transform().setLocalPosition({3, 4, 0});
    auto& spinner = original.addComponent<Spinner>();
    original.addComponent<Plain>();
    auto& hub = GameObject::create("Hub", &original);
    // Two levels below the root, so the copy has to go through the whole subtree and not just the
    // direct children.
    GameObject::create("Pin", &hub).addComponent<Spinner>().speed = 2;
    GameObject::create("Pointer", &original);
    spinner.speed = 5;
    spinner.hub = Ref<GameObject>(&hub);

    GameObject& copy = instantiate(original);
    spinner.speed = 6;  // the copy is independent of later changes
    auto* copied = copy.getComponent<Spinner>();
    ASSERT_NE(copied, nullptr);
    EXPECT_NE(copied, &spinner);
    EXPECT_EQ(copied->speed, 5);
    EXPECT_EQ(copied->childrenSeenAtAwake, 2);  // awake ran once the whole copy existed
    // A component that cannot be copied is left out with a log message, and the rest of the copy
    // goes on.
    EXPECT_EQ(copy.getComponent<Plain>(), nullptr);
    EXPECT_TRUE(log.contains("cannot be copied"));
    // find() searches below the copy, so equality shows that the reference was moved to the copy's
    // own hub.
    EXPECT_EQ(copied->hub.get(), copy.find("Hub"));
    // Checked with ASSERT because the next lines index the children; their order must match the
    // original's.
    ASSERT_EQ(copy.childCount(), 2);
    EXPECT_EQ(copy.child(0).name(), "Hub");
    EXPECT_EQ(copy.child(1).name(), "Pointer");
    ASSERT_NE(copy.find("Hub/Pin"), nullptr);
    EXPECT_EQ(copy.find("Hub/Pin")->getComponent<Spinner>()->speed, 2);
    EXPECT_EQ(copy.transform().localPosition(), glm::vec3(3, 4, 0));
    EXPECT_EQ(copy.parent(), original.parent());
}
