// Start-up of the reward game, headless on the embedded backends: from launch
// (engine, embedded services, service clients, scenes) to the main screen being
// interactive (the start-up load has taken the wait panel down).
//   BM_ArtRegistration        drawing every procedural sprite and clip, once per process
//   BM_StartupReturningPlayer  a device that still holds a signed-in account (resumed)
//   BM_StartupNewPlayer        a new device: Google button, new account in the chooser
// Figures are milliseconds of real time per start ("ms"); the aim is under 300.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>

#include "account/sign_in_screen.h"
#include "app/game_services.h"
#include "app/main_screen.h"
#include "backend/app_settings.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/device/device_profile.h"
#include "engine/media/resources.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_input.h"
#include "host/art.h"
#include "scenes/scene_registry.h"
#include "server/server.h"

namespace {

using Clock = std::chrono::steady_clock;

std::filesystem::path benchFolder(const std::string& name) {
    auto dir = std::filesystem::temp_directory_path() /
               ("tarvolo-bench-startup-" + std::to_string(::getpid())) / name;
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
    return dir;
}

engine::GameObject* find(std::string_view path) {
    if (auto* g = engine::findObject(path)) return g;
    const auto slash = path.find('/');
    for (auto* root : engine::rootObjects())
        if (root->name() == path.substr(0, slash)) return root->find(path.substr(slash + 1));
    return nullptr;
}

bool active(std::string_view path) {
    auto* g = find(path);
    return g && g->activeInHierarchy();
}

// One launch of the game on a profile; runs until the main screen is interactive.
// Returns false when it did not get there within `limit`.
bool launch(const std::filesystem::path& profile, bool newAccount, const std::string& email,
            Clock::duration limit) {
    const auto giveUp = Clock::now() + limit;
    engine::Engine eng;
    eng.service<engine::ProfileService>().use(engine::DeviceProfile::inFolder(profile));
    const std::string clientId =
        tarvolo::AppSettings::load(tarvolo::contentDir() + "/settings.toml", "").get("webClientId");
    auto embedded = server::startEmbedded(profile.string() + "/embedded", {clientId});
    if (embedded.port == 0) return false;
    tarvolo::configureGameServices({embedded.url, profile.string()});
    tarvolo::host::registerArt(engine::resources());
    tarvolo::scenes::registerGameScenes(eng.scenes());
    eng.scenes().loadScene(0);
    auto& input = eng.service<engine::UiInput>();
    bool tappedGoogle = false, submitted = false, ready = false;
    while (Clock::now() < giveUp) {
        eng.step();
        auto* scene = eng.scenes().activeScene();
        if (scene && scene->index() == 1 && !eng.scenes().isLoadPending() &&
            find(tarvolo::mainpaths::waitPanel) && !active(tarvolo::mainpaths::waitPanel)) {
            ready = true;
            break;
        }
        if (!newAccount || !scene || scene->index() != 0) continue;
        auto* google = find(tarvolo::signinpaths::googleButton);
        if (!tappedGoogle && google && google->getComponent<engine::Button>()->interactable())
            tappedGoogle = input.tap(*google);
        if (tappedGoogle && !submitted && active(tarvolo::signinpaths::emailField)) {
            find(tarvolo::signinpaths::emailField)
                ->getComponent<engine::InputField>()
                ->setText(email);
            find(tarvolo::signinpaths::nameField)
                ->getComponent<engine::InputField>()
                ->setText("Bench Player");
            submitted = input.tap(*find(tarvolo::signinpaths::createButton));
        }
    }
    eng.quit();
    embedded.stop();
    return ready;
}

void BM_ArtRegistration(benchmark::State& state) {
    for (auto _ : state) {
        engine::Engine eng;
        const auto t0 = Clock::now();
        tarvolo::host::registerArt(engine::resources());
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
        state.counters["sprites"] = static_cast<double>(engine::resources().spriteCount());
    }
}
BENCHMARK(BM_ArtRegistration)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_StartupReturningPlayer(benchmark::State& state) {
    const auto profile = benchFolder("returning");
    if (!launch(profile, true, "returning@example.com", std::chrono::seconds(30))) {
        state.SkipWithError("the first sign-in did not reach the main screen");
        return;
    }
    for (auto _ : state) {
        const auto t0 = Clock::now();
        const bool ok = launch(profile, false, "", std::chrono::seconds(30));
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!ok) {
            state.SkipWithError("the resumed start did not reach the main screen");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_StartupReturningPlayer)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_StartupNewPlayer(benchmark::State& state) {
    int n = 0;
    for (auto _ : state) {
        const auto profile = benchFolder("new-" + std::to_string(n));
        const auto t0 = Clock::now();
        const bool ok = launch(profile, true, "new" + std::to_string(n++) + "@example.com",
                               std::chrono::seconds(30));
        const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
        if (!ok) {
            state.SkipWithError("a new player's start did not reach the main screen");
            break;
        }
        state.SetIterationTime(seconds);
    }
}
BENCHMARK(BM_StartupNewPlayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                    ("tarvolo-bench-startup-" + std::to_string(::getpid())),
                                ec);
    return 0;
}
