// Start-up of the reward game, headless on the embedded backends: from launch
// (engine, embedded services, service clients, scenes) to the main screen being
// interactive (the start-up load has taken the wait panel down).
//   BM_ColdStartReturningPlayer  a fresh process of a device that still holds a
//                                signed-in account: spawn → interactive main screen
//   BM_ColdStartNewPlayer        a fresh process on a new device (Google button, new
//                                account in the chooser)
//   BM_ArtRegistration           registering the procedural sprites (drawn on first
//                                request) and synthesising the clips, once per process
//   BM_ArtPreload                drawing every sprite on worker threads (host::preloadArt)
//   BM_StartupReturningPlayer    a resumed start in a process that already holds its art
//   BM_StartupNewPlayer          a new player's start in a process that already holds its art
// Figures are milliseconds of real time per start ("ms"); the aim is under 300. The cold
// starts re-run this program as the launched game (--cold-child), so nothing a process
// keeps once drawn or loaded (art, clips, fonts) is shared with the measured start;
// their counters split the child's own time: "art" (registering the art), "inside"
// (its main() to interactive), "sprites" (sprites registered) and "drawn" (sprites
// drawn by then).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <sstream>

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

// What a launch reports about itself: milliseconds since `start`, and the sprite count.
struct LaunchTimes {
    Clock::time_point start = Clock::now();
    double inside = 0;  // start → interactive main screen
    double art = 0;     // registering the art
    double sprites = 0;
    double drawn = 0;
};

// One launch of the game on a profile; runs until the main screen is interactive, then
// calls `onReady` (before shutting down). Returns false when it did not get there
// within `limit`.
bool launch(const std::filesystem::path& profile, bool newAccount, const std::string& email,
            Clock::duration limit, LaunchTimes* times = nullptr,
            const std::function<void(const LaunchTimes&)>& onReady = {}) {
    const auto giveUp = Clock::now() + limit;
    engine::Engine eng;
    eng.service<engine::ProfileService>().use(engine::DeviceProfile::inFolder(profile));
    const std::string clientId =
        tarvolo::AppSettings::load(tarvolo::contentDir() + "/settings.toml", "").get("webClientId");
    auto embedded = server::startEmbedded(profile.string() + "/embedded", {clientId});
    if (embedded.port == 0) return false;
    tarvolo::configureGameServices({embedded.url, profile.string()});
    const auto artStart = Clock::now();
    tarvolo::host::registerArt(engine::resources());
    if (times) {
        times->art = std::chrono::duration<double, std::milli>(Clock::now() - artStart).count();
        times->sprites = double(engine::resources().spriteCount());
    }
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
            if (times) {
                times->inside =
                    std::chrono::duration<double, std::milli>(Clock::now() - times->start).count();
                times->drawn = double(engine::resources().spriteCount() -
                                      engine::resources().lazySpriteCount());
                if (onReady) onReady(*times);
            }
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
            find(tarvolo::signinpaths::passwordField)
                ->getComponent<engine::InputField>()
                ->setText("bench-password");
            submitted = input.tap(*find(tarvolo::signinpaths::createButton));
        }
    }
    eng.quit();
    embedded.stop();
    return ready;
}

// The launched game of a cold start: reports "ready <inside ms> <art ms> <sprites> <drawn>" on
// `fd` the moment the main screen is interactive, then shuts down as the game would.
int coldChild(const std::string& profile, bool newAccount, const std::string& email, int fd) {
    LaunchTimes times;
    bool reported = false;
    const bool ready = launch(profile, newAccount, email, std::chrono::seconds(30), &times,
                              [&](const LaunchTimes& t) {
                                  std::ostringstream line;
                                  line << "ready " << t.inside << ' ' << t.art << ' ' << t.sprites
                                       << ' ' << t.drawn << '\n';
                                  const std::string text = line.str();
                                  reported = ::write(fd, text.data(), text.size()) > 0;
                              });
    if (!ready) {
        const std::string text = "failed 0 0 0 0\n";
        if (::write(fd, text.data(), text.size()) < 0) return 3;
    }
    return ready && reported ? 0 : 1;
}

struct ColdStart {
    bool ok = false;
    double seconds = 0;  // spawn → the child's ready line
    LaunchTimes times;
};

// Runs one cold start in a fresh process of this program.
ColdStart coldStart(const std::filesystem::path& profile, bool newAccount,
                    const std::string& email) {
    ColdStart out;
    int fds[2];
    if (::pipe(fds) != 0) return out;
    ::fcntl(fds[0], F_SETFD, FD_CLOEXEC);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    const std::string fd = std::to_string(fds[1]), mode = newAccount ? "new" : "returning";
    const std::string self = std::filesystem::read_symlink("/proc/self/exe").string();
    const std::string prof = profile.string();
    std::vector<char*> argv = {const_cast<char*>(self.c_str()),
                               const_cast<char*>("--cold-child"),
                               const_cast<char*>(prof.c_str()),
                               const_cast<char*>(mode.c_str()),
                               const_cast<char*>(email.c_str()),
                               const_cast<char*>(fd.c_str()),
                               nullptr};
    const auto t0 = Clock::now();
    pid_t pid = 0;
    const int spawned = posix_spawn(&pid, self.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    ::close(fds[1]);
    if (spawned != 0) {
        ::close(fds[0]);
        return out;
    }
    std::string text;
    char buf[256];
    for (ssize_t n; (n = ::read(fds[0], buf, sizeof buf)) > 0;) {
        text.append(buf, size_t(n));
        if (text.find('\n') != std::string::npos) break;
    }
    out.seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    std::istringstream in(text);
    std::string word;
    in >> word >> out.times.inside >> out.times.art >> out.times.sprites >> out.times.drawn;
    out.ok = word == "ready" && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    return out;
}

void reportCold(benchmark::State& state, const ColdStart& c, double& inside, double& art) {
    state.SetIterationTime(c.seconds);
    inside += c.times.inside;
    art += c.times.art;
    state.counters["sprites"] = c.times.sprites;
    state.counters["drawn"] = c.times.drawn;
}

void BM_ColdStartReturningPlayer(benchmark::State& state) {
    const auto profile = benchFolder("cold-returning");
    if (!coldStart(profile, true, "cold@example.com").ok) {
        state.SkipWithError("the first sign-in did not reach the main screen");
        return;
    }
    double inside = 0, art = 0;
    for (auto _ : state) {
        const auto c = coldStart(profile, false, "");
        if (!c.ok) {
            state.SkipWithError("a cold resumed start did not reach the main screen");
            break;
        }
        reportCold(state, c, inside, art);
    }
    state.counters["inside"] = benchmark::Counter(inside, benchmark::Counter::kAvgIterations);
    state.counters["art"] = benchmark::Counter(art, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ColdStartReturningPlayer)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond)
    ->Iterations(10);

void BM_ColdStartNewPlayer(benchmark::State& state) {
    int n = 0;
    double inside = 0, art = 0;
    for (auto _ : state) {
        const auto profile = benchFolder("cold-new-" + std::to_string(n));
        const auto c = coldStart(profile, true, "coldnew" + std::to_string(n++) + "@example.com");
        if (!c.ok) {
            state.SkipWithError("a cold new player's start did not reach the main screen");
            break;
        }
        reportCold(state, c, inside, art);
    }
    state.counters["inside"] = benchmark::Counter(inside, benchmark::Counter::kAvgIterations);
    state.counters["art"] = benchmark::Counter(art, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_ColdStartNewPlayer)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(10);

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

// Runs before any launch of this process has drawn a sprite, so it draws them all.
void BM_ArtPreload(benchmark::State& state) {
    for (auto _ : state) {
        const auto t0 = Clock::now();
        tarvolo::host::preloadArt();
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - t0).count());
    }
}
BENCHMARK(BM_ArtPreload)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(1);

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
    if (argc == 6 && std::strcmp(argv[1], "--cold-child") == 0)
        return coldChild(argv[2], std::strcmp(argv[3], "new") == 0, argv[4], std::atoi(argv[5]));
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                    ("tarvolo-bench-startup-" + std::to_string(::getpid())),
                                ec);
    return 0;
}
