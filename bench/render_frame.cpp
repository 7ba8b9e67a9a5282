// Milliseconds per frame of the renderer on the demo scene, headless, one core:
// the steady frame (texts cached), a frame whose label changes every time (one
// text laid out anew), and the engine step alone for comparison.
#include <benchmark/benchmark.h>

#include <string>

#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/media/resources.h"
#include "engine/ui/ui.h"
#include "host/art.h"
#include "host/renderer.h"
#include "scenes/demo_scene.h"

namespace {

struct DemoWorld {
    engine::Engine engine;
    tarvolo::host::Renderer renderer;
    DemoWorld() {
        tarvolo::host::registerArt(engine.service<engine::Resources>());
        tarvolo::scenes::registerDemoScene(engine.scenes());
        engine.scenes().loadScene(tarvolo::scenes::kDemoSceneName);
        engine.advance(0.5);
        renderer.render();
    }
};

void BM_RenderDemoFrame(benchmark::State& state) {
    DemoWorld w;
    for (auto _ : state) {
        w.engine.step();
        w.renderer.render();
    }
}
BENCHMARK(BM_RenderDemoFrame)->Unit(benchmark::kMillisecond);

void BM_RenderDemoFrameWithChangingLabel(benchmark::State& state) {
    DemoWorld w;
    auto* counter = engine::findObject("Canvas/Counter")->getComponent<engine::Text>();
    int n = 0;
    for (auto _ : state) {
        counter->text = "Taps: <color=#FFC83D>" + std::to_string(++n) + "</color>";
        w.engine.step();
        w.renderer.render();
    }
}
BENCHMARK(BM_RenderDemoFrameWithChangingLabel)->Unit(benchmark::kMillisecond);

void BM_EngineStepOnly(benchmark::State& state) {
    DemoWorld w;
    for (auto _ : state) w.engine.step();
}
BENCHMARK(BM_EngineStepOnly)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
