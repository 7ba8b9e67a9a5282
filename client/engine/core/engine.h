#pragma once
// The engine: owns the frame loop, time, the scene manager, the routine and
// invoke schedulers, and per-engine services (tweens, web requests, audio...).
//
// One frame (step):
//   1. a pending scene switch            5. update()
//   2. time advances                     6. routines, then due invokes
//   3. main-thread dispatcher drain,     7. PostUpdate systems (tweens)
//      EarlyUpdate systems (web pump)    8. lateUpdate()
//   4. pending start()s; Physics systems 9. end of frame: destructions, EndOfFrame systems
// Tests step a fixed 1/60 s with step()/advance(); the window host steps real time.
#include <functional>
#include <memory>
#include <string>
#include <typeindex>
#include <unordered_map>
#include <vector>

#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/core/scene.h"

namespace engine {

class Component;
class GameObject;

struct Time {
    double time = 0;              // scaled seconds since start
    double deltaTime = 0;         // scaled seconds of the current frame
    double unscaledTime = 0;      // real seconds since start (fixed clock in tests)
    double unscaledDeltaTime = 0;
    double timeScale = 1;         // 0 halts scaled waits and tweens
    long long frameCount = 0;
    double timeSinceLevelLoad = 0;
    double realtimeSinceStartup() const { return unscaledTime; }
};

// Comparisons of clock values allow this much rounding of summed frame times.
inline constexpr double kTimeEpsilon = 1e-7;

enum class FramePhase { EarlyUpdate, Physics, PostUpdate, EndOfFrame };

// A subsystem stepped by the frame loop in one phase.
class FrameSystem {
public:
    virtual ~FrameSystem() = default;
    virtual void tick(FramePhase phase) = 0;
};

struct EngineOptions {
    double fixedStep = 1.0 / 60.0;
};

class Engine {
public:
    explicit Engine(EngineOptions options = {});
    ~Engine();
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // The engine of this process (the most recently constructed one alive).
    static Engine& current();
    static bool exists();

    Time& time() { return time_; }
    SceneManager& scenes() { return scenes_; }
    double fixedStep() const { return options_.fixedStep; }

    // One fixed frame.
    void step();
    // Fixed frames covering `seconds` (rounded to whole frames).
    void advance(double seconds);
    // Steps frames until pred() holds or `maxSeconds` passed; returns whether it held.
    bool advanceUntil(const std::function<bool()>& pred, double maxSeconds);
    // One frame of dt real seconds (the window host).
    void stepRealtime(double dt);

    void setTimeScale(double scale) { time_.timeScale = scale < 0 ? 0 : scale; }

    // Application events.
    void setPaused(bool paused);
    bool isPaused() const { return paused_; }
    // Calls onApplicationQuit everywhere once and marks the application as quitting.
    void quit();
    bool quitRequested() const { return quitRequested_; }

    // ---- per-engine services, created on first use: engine.service<TweenManager>()
    template <class S>
    S& service() {
        auto key = std::type_index(typeid(S));
        auto it = services_.find(key);
        if (it == services_.end()) {
            auto s = std::make_shared<S>(*this);
            S& ref = *s;
            services_.emplace(key, s);
            serviceOrder_.push_back(s);
            return ref;
        }
        return *static_cast<S*>(it->second.get());
    }
    template <class S>
    bool hasService() const { return services_.count(std::type_index(typeid(S))) != 0; }
    // Systems are ticked in registration order within their phase.
    void addSystem(FramePhase phase, FrameSystem* system);
    void removeSystem(FrameSystem* system);

    // ---- routines (components use Component::startRoutine)
    RoutineHandle startRoutine(Routine routine, Component* owner);
    void stopRoutinesOf(const Component* owner);
    size_t runningRoutineCount() const;

    // ---- invokes by name (components use Component::invoke)
    void scheduleInvoke(Component& owner, std::string method, double delay, double repeatRate);
    void cancelInvokes(const Component* owner, std::string_view method);  // "" = all
    bool isInvoking(const Component* owner, std::string_view method) const;

    // ---- deferred destruction
    void queueDestroy(std::shared_ptr<Object> object, double delay);

    // ---- awake batching: while a batch is open, awake()/onEnable() wait for its end
    void beginAwakeBatch();
    void endAwakeBatch();
    bool awakeDeferred() const { return awakeBatchDepth_ > 0; }

    // The scene that new root objects join (the one being built, else the active one).
    Scene* targetScene();

    // Internal: lifecycle bookkeeping used by GameObject and Component.
    void refreshActivation(GameObject& object);
    void refreshComponent(Component& c);
    void registerComponent(Component& c);

private:
    friend class SceneManager;
    friend class GameObject;
    void runFrame(double dt);
    void runStarts();
    void runRoutines();
    void runInvokes();
    void flushDestroys();
    void destroyNow(GameObject& object);
    void destroyNow(Component& component);
    void tickSystems(FramePhase phase);
    template <class Fn>
    void forEachLiveComponent(Fn&& fn);
    void compactComponents();

    EngineOptions options_;
    Time time_;
    SceneManager scenes_;
    bool paused_ = false;
    bool quitRequested_ = false;
    Scene* buildingScene_ = nullptr;

    std::vector<std::weak_ptr<Component>> components_;  // update order = registration order
    size_t deadComponents_ = 0;
    std::vector<std::weak_ptr<Component>> startQueue_;

    struct RoutineList;
    std::unique_ptr<RoutineList> routines_;
    struct InvokeEntry {
        std::weak_ptr<Component> owner;
        const Component* ownerRaw;
        std::string method;
        double due;
        double repeat;
        bool canceled = false;
    };
    std::vector<InvokeEntry> invokes_;
    struct DestroyEntry {
        std::weak_ptr<Object> object;
        double due;
    };
    std::vector<DestroyEntry> destroyQueue_;

    int awakeBatchDepth_ = 0;
    std::vector<std::weak_ptr<Component>> awakeQueue_;

    std::unordered_map<std::type_index, std::shared_ptr<void>> services_;
    std::vector<std::shared_ptr<void>> serviceOrder_;
    struct SystemEntry {
        FramePhase phase;
        FrameSystem* system;
    };
    std::vector<SystemEntry> systems_;
    Engine* previous_ = nullptr;
};

// RAII batch: components created inside wake up together when it closes.
class AwakeBatch {
public:
    AwakeBatch() { Engine::current().beginAwakeBatch(); }
    ~AwakeBatch() { Engine::current().endAwakeBatch(); }
    AwakeBatch(const AwakeBatch&) = delete;
    AwakeBatch& operator=(const AwakeBatch&) = delete;
};

// Shorthand for the current engine's clock.
inline Time& gameTime() { return Engine::current().time(); }

// The DelayAction helper the game code uses everywhere: waits dTime scaled seconds, then calls back once.
Routine delayAction(double dTime, std::function<void()> callback);

}  // namespace engine
