/*
 * Runs the frame loop and carries components from awake to destruction. Each frame advances the
 * clock, then walks one shared component list for the update hooks, with starts, routines, invokes
 * and destructions at fixed points between. Activation changes go through refreshComponent, which
 * compares the state a component should have with its flags and calls the hooks that are due.
 * Hooks can re-enter the engine, so flags are set before the hook they guard, and queues are
 * copied, swapped out or walked by index. Lists hold weak references, so being listed keeps no
 * component alive.
 */
#include "engine/core/engine.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/core/routine_state.h"

namespace engine {

namespace {
Engine* currentEngine = nullptr;
}

Engine::Engine(EngineOptions options) : options_(options), routines_(std::make_unique<RoutineList>()) {
    // Engines can nest: the earlier one is remembered here and becomes current again when this one
    // is destroyed.
    previous_ = currentEngine;
    currentEngine = this;
    // Drops callbacks posted before this engine existed, so they do not run in its first frame.
    Dispatcher::main().clear();
}

Engine::~Engine() {
    // Tear the tree down while this engine is still current, so destroy hooks can use it.
    Engine* saved = currentEngine;
    currentEngine = this;
    if (Scene* s = scenes_.activeScene()) {
        // Walks a copy because destroyNow erases each root from the scene's own list.
        auto roots = s->roots_;
        for (auto& r : roots) destroyNow(*r);
        s->roots_.clear();
    }
    auto pers = scenes_.persistent_;
    for (auto& p : pers) destroyNow(*p);
    scenes_.persistent_.clear();
    for (auto& s : routines_->list) s->stopped = true;
    routines_->sweep();
    systems_.clear();
    while (!serviceOrder_.empty()) serviceOrder_.pop_back();
    services_.clear();
    Dispatcher::main().clear();
    currentEngine = saved == this ? previous_ : saved;
}

Engine& Engine::current() {
    if (!currentEngine) throw std::logic_error("no engine is running");
    return *currentEngine;
}

bool Engine::exists() { return currentEngine != nullptr; }

Scene* Engine::targetScene() { return buildingScene_ ? buildingScene_ : scenes_.activeScene(); }

// ---- frame loop

void Engine::step() { runFrame(options_.fixedStep); }

void Engine::advance(double seconds) {
    // Rounds to the nearest frame: at 1/60 s, 0.5 s gives 30 frames, 0.01 s gives one and 0.005 s
    // gives none.
    long long frames = std::llround(seconds / options_.fixedStep);
    for (long long i = 0; i < frames && !quitRequested_; ++i) step();
}

bool Engine::advanceUntil(const std::function<bool()>& pred, double maxSeconds) {
    long long frames = std::llround(maxSeconds / options_.fixedStep);
    // The condition is tested before the first step and after each one, so a limit of 0 tests
    // without stepping. A negative limit skips the loop and leaves the answer to the final test.
    for (long long i = 0; i <= frames; ++i) {
        if (pred()) return true;
        if (i < frames) step();
    }
    return pred();
}

// A stall of 2 s counts as 0.25 s, and a negative step as 0, so the clock never jumps far or runs
// backwards.
void Engine::stepRealtime(double dt) { runFrame(std::clamp(dt, 0.0, 0.25)); }

void Engine::runFrame(double dt) {
    scenes_.applyPending();
    time_.frameCount += 1;
    time_.unscaledDeltaTime = dt;
    time_.unscaledTime += dt;
    // At a time scale of 0 the scaled clock stands still and delayed invokes and destructions
    // wait, yet update() is still called each frame with a delta of 0.
    time_.deltaTime = dt * time_.timeScale;
    time_.time += time_.deltaTime;
    time_.timeSinceLevelLoad += time_.deltaTime;

    Dispatcher::main().drain();
    tickSystems(FramePhase::EarlyUpdate);
    runStarts();
    tickSystems(FramePhase::Physics);
    forEachLiveComponent([](Component& c) { c.update(); });
    runRoutines();
    runInvokes();
    tickSystems(FramePhase::PostUpdate);
    forEachLiveComponent([](Component& c) { c.lateUpdate(); });
    // Queued destructions wait until the hook walks, routines and invokes of this frame are over.
    flushDestroys();
    tickSystems(FramePhase::EndOfFrame);
    compactComponents();
}

template <class Fn>
void Engine::forEachLiveComponent(Fn&& fn) {
    size_t count = components_.size();  // components added during the walk join next frame
    // Uses an index because a hook may register components and make the vector reallocate.
    for (size_t i = 0; i < count; ++i) {
        auto c = components_[i].lock();
        if (!c) continue;
        // Skipping components that have not started keeps update() behind start(). The pause and
        // quit events use this walk too, so they also miss those components.
        if (!c->started_ || !c->isActiveAndEnabled()) continue;
        try {
            fn(*c);
        } catch (const std::exception& e) {
            logError("component '" + c->name() + "' threw: " + e.what());
        }
    }
}

void Engine::compactComponents() {
    // Sweeps once 256 components have died or the dead make up a quarter of the list: with 1000
    // entries, 250 are enough.
    if (deadComponents_ < 256 && deadComponents_ * 4 < components_.size()) return;
    // A destroyed component that something still holds stays listed until a later sweep; the walks
    // skip it meanwhile.
    std::erase_if(components_, [](const std::weak_ptr<Component>& w) { return w.expired(); });
    deadComponents_ = 0;
}

void Engine::registerComponent(Component& c) {
    components_.push_back(std::static_pointer_cast<Component>(c.shared_from_this()));
}

void Engine::runStarts() {
    if (startQueue_.empty()) return;
    std::vector<std::shared_ptr<Component>> batch;
    for (auto& w : startQueue_)
        if (auto c = w.lock()) batch.push_back(c);
    // Emptied before any start() runs, so components enabled by a start() wait for the next frame.
    startQueue_.clear();
    // Children before parents; siblings in creation order.
    auto depth = [](const Component& c) {
        // Counts ancestors: a root has depth 0 and its grandchild 2, so the grandchild starts
        // first.
        int d = 0;
        for (GameObject* g = c.owner_; g && g->parent(); g = g->parent()) ++d;
        return d;
    };
    std::stable_sort(batch.begin(), batch.end(),
                     [&](const auto& a, const auto& b) { return depth(*a) > depth(*b); });
    for (auto& c : batch) {
        // Cleared even when the start is skipped, so that a component disabled before its first
        // frame is queued again when it is next enabled.
        c->startQueued_ = false;
        if (c->started_ || !c->isActiveAndEnabled()) continue;
        // Set before the call, so a start() that throws is not tried again.
        c->started_ = true;
        try {
            c->start();
        } catch (const std::exception& e) {
            logError("start of '" + c->name() + "' threw: " + e.what());
        }
    }
}

// ---- lifecycle

void Engine::refreshComponent(Component& c) {
    if (c.destroying_ || !c.owner_) return;
    bool objectActive = c.owner_->activeInHierarchy();
    if (objectActive && !c.awoken_) {
        if (awakeBatchDepth_ > 0) {
            // A component refreshed twice during a batch is queued twice; endAwakeBatch skips it
            // once it is awoken.
            awakeQueue_.push_back(std::static_pointer_cast<Component>(c.shared_from_this()));
            return;
        }
        c.awoken_ = true;
        try {
            c.awake();
        } catch (const std::exception& e) {
            logError("awake of '" + c.name() + "' threw: " + e.what());
        }
    }
    // The enabled flag is read after awake(), so a component that disables itself there gets no
    // onEnable().
    bool want = objectActive && c.enabled_ && c.awoken_ && !c.destroying_;
    if (want && !c.enableCalled_) {
        // Set first, so that a component disabling itself inside onEnable() gets the matching
        // onDisable() from the nested refresh.
        c.enableCalled_ = true;
        try {
            c.onEnable();
        } catch (const std::exception& e) {
            logError("onEnable of '" + c.name() + "' threw: " + e.what());
        }
        if (!c.started_ && !c.startQueued_) {
            c.startQueued_ = true;
            startQueue_.push_back(std::static_pointer_cast<Component>(c.shared_from_this()));
        }
    } else if (!want && c.enableCalled_) {
        c.enableCalled_ = false;
        try {
            c.onDisable();
        } catch (const std::exception& e) {
            logError("onDisable of '" + c.name() + "' threw: " + e.what());
        }
    }
    // Deactivating the object (not merely disabling the component) ends its routines.
    if (!objectActive) {
        stopRoutinesOf(&c);
    }
}

void Engine::refreshActivation(GameObject& object) {
    bool active = object.activeInHierarchy();
    // Copies, because the hooks may add or remove components and children during the walk.
    auto comps = object.components_;
    auto children = object.children_;
    if (active) {  // parents first
        for (auto& c : comps) refreshComponent(*c);
        for (auto& ch : children) refreshActivation(*ch);
    } else {  // children first
        for (auto& ch : children) refreshActivation(*ch);
        for (auto& c : comps) refreshComponent(*c);
    }
}

void Engine::beginAwakeBatch() { ++awakeBatchDepth_; }

void Engine::endAwakeBatch() {
    // With nested batches, only closing the outermost one wakes the components.
    if (--awakeBatchDepth_ > 0) return;
    // Awake everything first (creation order), then enable, as a loaded scene does.
    while (!awakeQueue_.empty()) {
        std::vector<std::shared_ptr<Component>> batch;
        for (auto& w : awakeQueue_)
            if (auto c = w.lock()) batch.push_back(c);
        awakeQueue_.clear();
        for (auto& c : batch) {
            // Passes over duplicates and components destroyed or deactivated since they were
            // queued. A deactivated one awakes when its object becomes active.
            if (c->awoken_ || c->destroying_ || !c->owner_ || !c->owner_->activeInHierarchy()) continue;
            c->awoken_ = true;
            try {
                c->awake();
            } catch (const std::exception& e) {
                logError("awake of '" + c->name() + "' threw: " + e.what());
            }
        }
        // These components are awoken by now, so this pass calls onEnable() and queues their
        // start().
        for (auto& c : batch) refreshComponent(*c);
    }
}

// ---- destruction

void Engine::queueDestroy(std::shared_ptr<Object> object, double delay) {
    if (!object) return;
    // The delay is in scaled time; with a delay of 0 the object goes at the next flush.
    destroyQueue_.push_back({object, time_.time + delay});
}

void Engine::flushDestroys() {
    if (destroyQueue_.empty()) return;
    // Due objects are gathered first because their destroy hooks may queue more destructions,
    // which must not change the queue while it is being filtered. Those wait for the next flush.
    std::vector<std::shared_ptr<Object>> due;
    std::erase_if(destroyQueue_, [&](const DestroyEntry& e) {
        auto o = e.object.lock();
        if (!o) return true;
        if (time_.time + kTimeEpsilon < e.due) return false;
        due.push_back(o);
        return true;
    });
    for (auto& o : due) {
        if (auto* g = dynamic_cast<GameObject*>(o.get())) destroyNow(*g);
        else if (auto* c = dynamic_cast<Component*>(o.get())) destroyNow(*c);
    }
}

void Engine::destroyNow(Component& c) {
    if (c.destroying_) return;
    // Keeps the component alive to the end of this function, as erasing it from the owner's list
    // may drop the last other reference.
    auto keep = std::static_pointer_cast<Component>(c.shared_from_this());
    bool wasEnabled = c.enableCalled_;
    // Set before the hooks, so a nested destroy returns at once and refreshComponent leaves the
    // component alone.
    c.destroying_ = true;
    if (wasEnabled) {
        c.enableCalled_ = false;
        try {
            c.onDisable();
        } catch (const std::exception& e) {
            logError("onDisable of '" + c.name() + "' threw: " + e.what());
        }
    }
    if (c.awoken_) {
        try {
            c.onDestroy();
        } catch (const std::exception& e) {
            logError("onDestroy of '" + c.name() + "' threw: " + e.what());
        }
    }
    // Comes after the hooks, so routines and invokes begun inside them are ended as well.
    stopRoutinesOf(&c);
    cancelInvokes(&c, "");
    if (c.owner_) {
        auto& list = c.owner_->components_;
        list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    }
    ++deadComponents_;
}

void Engine::destroyNow(GameObject& object) {
    if (object.destroying_) return;
    auto keep = std::static_pointer_cast<GameObject>(object.shared_from_this());
    // Children first, then this object's components.
    auto children = object.children_;
    for (auto& ch : children) destroyNow(*ch);
    object.destroying_ = true;
    auto comps = object.components_;
    for (auto& c : comps) destroyNow(*c);
    // The object is removed from the one list its links point to; with neither parent nor scene,
    // that is the persistent list.
    if (object.parent_) {
        auto& list = object.parent_->children_;
        list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    } else if (object.scene_) {
        auto& list = object.scene_->roots_;
        list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    } else {
        auto& list = scenes_.persistent_;
        list.erase(std::remove(list.begin(), list.end(), keep), list.end());
    }
}

// ---- invokes

void Engine::scheduleInvoke(Component& owner, std::string method, double delay, double repeatRate) {
    // The weak reference tells whether the owner still lives, while the raw pointer is only
    // compared, to find its entries.
    invokes_.push_back(InvokeEntry{std::static_pointer_cast<Component>(owner.shared_from_this()), &owner,
                                   std::move(method), time_.time + delay, repeatRate});
}

void Engine::cancelInvokes(const Component* owner, std::string_view method) {
    // Entries are only marked, because an invoked method may cancel while runInvokes is walking
    // this vector.
    for (auto& e : invokes_)
        if (e.ownerRaw == owner && (method.empty() || e.method == method)) e.canceled = true;
}

bool Engine::isInvoking(const Component* owner, std::string_view method) const {
    for (auto& e : invokes_)
        if (!e.canceled && e.ownerRaw == owner && !e.owner.expired() && (method.empty() || e.method == method))
            return true;
    return false;
}

void Engine::runInvokes() {
    // Entries added by an invoked method wait for the next frame, even with no delay.
    size_t count = invokes_.size();
    for (size_t i = 0; i < count; ++i) {
        if (invokes_[i].canceled) continue;
        auto owner = invokes_[i].owner.lock();
        // Only destruction stops an invoke here; a disabled or inactive owner is still called.
        if (!owner || owner->isDestroying()) {
            invokes_[i].canceled = true;
            continue;
        }
        if (time_.time + kTimeEpsilon < invokes_[i].due) continue;
        // Copied because the called method may schedule another invoke and move the entries.
        std::string method = invokes_[i].method;
        // Adds to the due time, not to the current time, so late frames cause no drift: a delay of
        // 1 and a rate of 0.5 give 1.0, 1.5, 2.0. An entry runs at most once per frame.
        if (invokes_[i].repeat > 0) invokes_[i].due += invokes_[i].repeat;
        else invokes_[i].canceled = true;
        try {
            owner->callMethod(method);
        } catch (const std::exception& e) {
            logError("invoked method '" + method + "' threw: " + e.what());
        }
    }
    std::erase_if(invokes_, [](const InvokeEntry& e) { return e.canceled; });
}

// ---- application events

void Engine::setPaused(bool paused) {
    // This only records the state and notifies components; runFrame does not read it.
    paused_ = paused;
    forEachLiveComponent([paused](Component& c) { c.onApplicationPause(paused); });
}

void Engine::quit() {
    if (quitRequested_) return;
    forEachLiveComponent([](Component& c) { c.onApplicationQuit(); });
    quitRequested_ = true;
}

// ---- systems

void Engine::addSystem(FramePhase phase, FrameSystem* system) { systems_.push_back({phase, system}); }

void Engine::removeSystem(FrameSystem* system) {
    std::erase_if(systems_, [system](const SystemEntry& e) { return e.system == system; });
}

void Engine::tickSystems(FramePhase phase) {
    // The size is read again each round, so a system added during a tick is reached in the same
    // pass if its phase matches.
    for (size_t i = 0; i < systems_.size(); ++i)
        if (systems_[i].phase == phase) systems_[i].system->tick(phase);
}

}  // namespace engine
