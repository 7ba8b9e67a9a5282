// One engine frame under a game-sized load: 10,000 active components with a
// trivial update, 1,000 routines waiting in a loop and 1,000 running tweens.
// Reports microseconds per frame ("us_per_frame"); the aim is under 1000.
// The split runs (components / routines / tweens alone) show where time goes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/tween/tween.h"
#include "engine/tween/tween_manager.h"

using namespace engine;

namespace {

struct Ticker : Component {
    long long ticks = 0;
    void update() override { ++ticks; }
};

Routine waitLoop(double seconds) {
    for (;;) co_await WaitForSeconds{seconds};
}

struct Load {
    int components, routines, tweens;
};

void buildScene(Engine& engine, const Load& load) {
    engine.scenes().registerScene(0, "Bench", [load](Scene&) {
        // Ten roots with children, ten components an object: a realistic tree depth.
        constexpr int kPerObject = 10;
        int objects = (load.components + kPerObject - 1) / kPerObject;
        objects = std::max(objects, std::max(load.routines, load.tweens) / kPerObject + 1);
        std::vector<GameObject*> roots;
        for (int r = 0; r < 10; ++r)
            roots.push_back(&GameObject::create("Root" + std::to_string(r)));
        int placed = 0;
        for (int i = 0; i < objects; ++i) {
            auto& obj = GameObject::create("Obj" + std::to_string(i), roots[i % roots.size()]);
            for (int c = 0; c < kPerObject && placed < load.components; ++c, ++placed)
                obj.addComponent<Ticker>();
            if (obj.components().empty()) obj.addComponent<Component>();
        }
    });
    engine.scenes().loadScene(0);
    engine.step();
    // Routines and tweens are spread over the objects, with staggered periods.
    std::vector<GameObject*> objs;
    for (GameObject* root : rootObjects())
        for (auto& child : root->children()) objs.push_back(child.get());
    for (int i = 0; i < load.routines; ++i) {
        auto& owner = *objs[i % objs.size()]->components().front();
        owner.startRoutine(waitLoop(0.25 + (i % 7) * 0.05));
    }
    for (int i = 0; i < load.tweens; ++i) {
        GameObject& target = *objs[i % objs.size()];
        tween::moveLocal(target, {100, static_cast<float>(i % 50), 0}, 1.5 + (i % 5) * 0.25)
            .setLoops(-1, LoopType::PingPong);
    }
    engine.step();
}

void runFrames(benchmark::State& state, const Load& load) {
    Engine engine;
    buildScene(engine, load);
    double micros = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        engine.step();
        micros += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t0)
                      .count();
    }
    state.counters["us_per_frame"] = benchmark::Counter(micros, benchmark::Counter::kAvgIterations);
    // The load still running at the end, so a figure never hides an idle frame.
    state.counters["routines"] = static_cast<double>(engine.runningRoutineCount());
    state.counters["tweens"] = static_cast<double>(engine.service<TweenManager>().activeCount());
}

void BM_EngineFrame(benchmark::State& state) { runFrames(state, {10000, 1000, 1000}); }
void BM_EngineFrameComponentsOnly(benchmark::State& state) { runFrames(state, {10000, 0, 0}); }
void BM_EngineFrameRoutinesOnly(benchmark::State& state) { runFrames(state, {0, 1000, 0}); }
void BM_EngineFrameTweensOnly(benchmark::State& state) { runFrames(state, {0, 0, 1000}); }

}  // namespace

BENCHMARK(BM_EngineFrame)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineFrameComponentsOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineFrameRoutinesOnly)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EngineFrameTweensOnly)->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
