// Headless slot play on the full engine: the "Game" scene on the fixed 60 fps
// clock, automatic play, no rendering. Reports spins per second of real time
// ("spins_per_s", aim >= 200 on one core) and frames per second.
// The device profile lives in /dev/shm when it exists: the balance is saved
// (and synced) on every change, and this measures the engine, not the disk.
// Each spin's jackpot exchange goes to the embedded services over loopback.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <random>

#include "backend/app_settings.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/device/device_profile.h"
#include "engine/device/preferences.h"
#include "engine/device/random.h"
#include "engine/ui/ui.h"
#include "server/server.h"
#include "slots/slot_machine.h"
#include "slots/slot_scene_builder.h"

namespace {

std::filesystem::path profileFolder() {
    std::filesystem::path base =
        std::filesystem::exists("/dev/shm") ? "/dev/shm" : std::filesystem::temp_directory_path();
    std::random_device rd;
    return base / ("tarvolo-bench-slots-" + std::to_string(rd()));
}

void BM_AutoPlaySpins(benchmark::State& state) {
    auto folder = profileFolder();
    std::filesystem::create_directories(folder);
    long long spins = 0, frames = 0;
    double seconds = 0;
    auto services = server::startEmbedded((folder / "services").string());
    {
        // The jackpot exchange of every spin goes to real services on a loopback port.
        tarvolo::AppSettings::setServicesBase(services.url);
        engine::Engine eng;
        eng.service<engine::ProfileService>().use(engine::DeviceProfile::inFolder(folder, "bench"));
        eng.service<engine::RandomStreams>().setMasterSeed(2024);
        // Enough play money that automatic play never stalls.
        engine::Preferences::get().setString("mm", "1000000000000000");
        eng.scenes().registerScene(
            2, "Game", [](engine::Scene& s) { tarvolo::slots::buildSlotScene(s, "Game"); });
        eng.scenes().loadScene("Game");
        eng.step();
        eng.step();
        if (auto* close = engine::findObject("**/CloseWheel"))
            if (auto* b = close->getComponent<engine::Button>()) b->click();
        auto& m = *tarvolo::slots::SlotMachine::Instance;
        m.ToggleAuto();
        for (auto _ : state) {
            long long target = m.spinsEvaluated + 1;
            auto t0 = std::chrono::steady_clock::now();
            long long f0 = eng.time().frameCount;
            while (m.spinsEvaluated < target) {
                eng.step();
                // Three bonus symbols open the prize wheel and end automatic play:
                // the player closes the wheel and plays on.
                if (eng.time().frameCount - f0 > 1200 && m.isInput && !m.inBonus) {
                    if (auto* close = engine::findObject("**/CloseWheel"))
                        if (auto* b = close->getComponent<engine::Button>()) b->click();
                    m.AutoSpin();
                    f0 = eng.time().frameCount;
                }
            }
            seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            frames += eng.time().frameCount - f0;
            ++spins;
        }
    }
    if (services.stop) services.stop();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    state.counters["spins_per_s"] = benchmark::Counter(double(spins) / seconds);
    state.counters["frames_per_s"] = benchmark::Counter(double(frames) / seconds);
    state.counters["frames_per_spin"] = benchmark::Counter(double(frames) / double(spins));
}
BENCHMARK(BM_AutoPlaySpins)->Iterations(600)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
