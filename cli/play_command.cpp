// `tarvolo play`: the game in a window, or headless with a script.
#include <chrono>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

#include "app/game_services.h"
#include "backend/app_settings.h"
#include "catalogue/catalogue.h"
#include "cli/commands.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/application.h"
#include "engine/device/culture.h"
#include "engine/device/device_profile.h"
#include "engine/device/random.h"
#include "engine/media/audio.h"
#include "engine/media/resources.h"
#include "engine/ui/ui.h"
#include "host/art.h"
#include "host/audio_output.h"
#include "host/renderer.h"
#include "host/script_runner.h"
#include "host/window.h"
#include "scenes/demo_scene.h"
#include "scenes/scene_registry.h"
#include "sdk/db/database.h"
#include "server/server.h"

namespace tarvolo::cli {

namespace {

struct PlayOptions {
    bool headless = false;
    std::string script;
    std::string screenshot;
    std::optional<uint64_t> seed;
    std::string profile;
    std::string server;
    std::string openLink;
    std::string scene;
    std::string inject;
    std::vector<std::string> report;
    long frames = 0;
    double paceMs = 1.0;
    double lastWritesSeconds = 3;
    bool mute = false;
    bool fixedClock = false;
    int width = 480, height = 800;
    std::string culture;  // "" = the environment's
    std::string catalogue;
    std::string catalogueOnly;
};

// The screen catalogue: every state as a PNG, the contact sheet, and the layout check's issues
// on stdout (one line each, as the known-failures list writes them, with what was measured).
int runCatalogueCommand(const PlayOptions& o) {
    catalogue::CatalogueOptions c;
    c.outDir = o.catalogue;
    c.only = o.catalogueOnly;
    const catalogue::CatalogueRun run = catalogue::runCatalogue(c);
    size_t issues = 0;
    for (const auto& s : run.states)
        for (const auto& i : s.issues) {
            std::cout << s.name << " " << i.key() << "  # " << i.detail << "\n";
            ++issues;
        }
    for (const auto& e : run.errors) std::cerr << "catalogue: " << e << "\n";
    std::cout << run.states.size() << " states, " << issues << " layout issues; pictures in "
              << o.catalogue << "\n";
    return run.errors.empty() ? 0 : 1;
}

// The first scene: the one asked for, else the sign-in scene (0) once it
// exists, else the demo.
std::string startScene(engine::SceneManager& scenes, const std::string& asked) {
    if (!asked.empty()) return asked;
    if (scenes.hasScene("0")) return "0";
    return scenes::kDemoSceneName;
}

void reseed(uint64_t seed) {
    engine::Engine::current().service<engine::RandomStreams>().setMasterSeed(seed);
    engine::logInfo("play: seed " + std::to_string(seed));
}

void printReports(const std::vector<std::string>& paths) {
    for (auto& p : paths) {
        engine::GameObject* g = host::ScriptRunner::resolve(p);
        std::string text = "<missing>";
        if (g) {
            if (auto* t = g->getComponent<engine::Text>())
                text = t->plainText();
            else if (auto* f = g->getComponent<engine::InputField>())
                text = f->text();
            else if (auto* t2 = g->getComponentInChildren<engine::Text>())
                text = t2->plainText();
            else
                text = g->activeInHierarchy() ? "<active>" : "<inactive>";
        }
        std::cout << p << ": " << text << "\n";
    }
    std::cout.flush();
}

// Headless frames run far faster than real time; the service clients answer on
// their own threads in real time. Each headless frame lasts at least this long,
// so a script's waits of game seconds leave the network time to reply.
class FramePacer : public engine::FrameSystem {
  public:
    FramePacer(engine::Engine& eng, double seconds) : eng_(eng), seconds_(seconds) {
        eng_.addSystem(engine::FramePhase::EndOfFrame, this);
        last_ = std::chrono::steady_clock::now();
    }
    ~FramePacer() override { eng_.removeSystem(this); }
    void tick(engine::FramePhase) override {
        const auto due = last_ + std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                                     std::chrono::duration<double>(seconds_));
        std::this_thread::sleep_until(due);
        last_ = std::chrono::steady_clock::now();
    }

  private:
    engine::Engine& eng_;
    double seconds_;
    std::chrono::steady_clock::time_point last_;
};

// After the engine quit: the game's last writes (offline mark, revenue, a spin's record) get a
// bounded moment to reach the server; what does not make it stays in the device's journal and
// goes out at the next start.
void awaitLastWrites(double seconds) {
    auto& db = sdk::db::Database::defaultInstance();
    const auto giveUp = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(seconds));
    while (db.pendingWriteCount() > 0 && std::chrono::steady_clock::now() < giveUp)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (const size_t left = db.pendingWriteCount(); left > 0)
        engine::logWarning("play: " + std::to_string(left) +
                           " write(s) not yet on the server; they go out at the next start");
}

int runPlay(const PlayOptions& o) {
    if (!o.profile.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(o.profile, ec);
        if (ec) {
            std::cerr << "play: cannot use profile folder " << o.profile << ": " << ec.message()
                      << "\n";
            return 2;
        }
    }
    // Labels, number texts and parsing follow the device's culture.
    const std::string culture = o.culture.empty() ? engine::Culture::environmentName() : o.culture;
    if (!engine::Culture::setCurrent(culture)) {
        if (!o.culture.empty()) {
            std::cerr << "play: unknown culture \"" << o.culture << "\"\n";
            return 2;
        }
        engine::Culture::setCurrent("en-US");  // an environment we cannot follow: the default
    }
    engine::Engine eng;
    if (!o.profile.empty())
        eng.service<engine::ProfileService>().use(engine::DeviceProfile::inFolder(o.profile));
    const std::string profileDir = eng.service<engine::ProfileService>().profile().folder.string();
    // The game's backends: the given server, else embedded ones kept in the profile folder.
    server::EmbeddedServer embedded;
    std::string servicesUrl = o.server;
    if (servicesUrl.empty()) {
        embedded = server::startEmbedded(
            profileDir + "/embedded",
            {AppSettings::load(contentDir() + "/settings.toml", profileSettingsFile())
                 .get("webClientId")});
        if (embedded.port == 0) {
            std::cerr << "play: cannot start the embedded services: " << embedded.error << "\n";
            return 2;
        }
        servicesUrl = embedded.url;
    }
    struct StopEmbedded {
        server::EmbeddedServer& e;
        ~StopEmbedded() {
            if (e.stop) e.stop();
        }
    } stopEmbedded{embedded};
    configureGameServices({servicesUrl, profileDir});
    host::registerArt(engine::resources());
    scenes::registerGameScenes(eng.scenes());
    std::string first = startScene(eng.scenes(), o.scene);
    if (!eng.scenes().hasScene(first)) {
        std::cerr << "play: unknown scene \"" << first << "\"\n";
        return 2;
    }
    if (o.seed) reseed(*o.seed);
    eng.scenes().loadSceneByText(first);
    // The link that opened the game waits for its listener (the main screen's).
    if (!o.openLink.empty()) engine::Application::get().receiveLink(o.openLink);

    if (!o.headless) {
        // Scenes draw their sprites on first use; in a window the rest is drawn on worker
        // threads meanwhile, so opening the lobby or a slot game later does not stall a frame.
        host::preloadArtInBackground();
        if (!o.mute) host::attachAudioOutput(eng);
        host::WindowOptions w;
        w.width = o.width;
        w.height = o.height;
        w.injectFile = o.inject;
        w.maxFrames = o.frames;
        w.fixedClock = o.fixedClock;
        w.reportPaths = o.report;
        w.screenshotOnExit = o.screenshot;
        w.mute = o.mute;
        const int windowCode = host::runWindow(eng, w);
        awaitLastWrites(o.lastWritesSeconds);
        return windowCode;
    }

    std::optional<FramePacer> pacer;
    if (o.paceMs > 0) pacer.emplace(eng, o.paceMs / 1000.0);
    eng.step();
    int code = 0;
    host::ScriptRunner::Options ro;
    ro.onSeed = reseed;
    host::ScriptRunner runner(eng, ro);
    if (!o.script.empty()) {
        if (auto fail = runner.runFile(o.script)) {
            std::cerr << o.script << ": " << fail->text() << "\n";
            code = 1;
        }
    } else {
        // No script: let the start scene settle, for a screenshot of it.
        eng.advance(o.frames > 0 ? o.frames * eng.fixedStep() : 1.0);
    }
    if (!o.screenshot.empty()) {
        runner.renderer().render();
        if (!runner.renderer().writePng(o.screenshot)) code = code ? code : 1;
    }
    printReports(o.report);
    eng.quit();
    awaitLastWrites(o.lastWritesSeconds);
    return code;
}

}  // namespace

void addPlayCommand(CLI::App& app) {
    auto o = std::make_shared<PlayOptions>();
    auto* play =
        app.add_subcommand("play", "Play the game (a window, or --headless with a script)");
    play->add_flag("--headless", o->headless, "No window: run on the fixed clock (with --script)");
    play->add_option("--script", o->script, "Scripted session to run headless (see README)")
        ->check(CLI::ExistingFile);
    play->add_option("--screenshot", o->screenshot, "Write the last frame as a PNG file");
    play->add_option("--seed", o->seed, "Seed of the game's random streams");
    play->add_option("--profile", o->profile, "Device profile folder (stored preferences)");
    play->add_option("--open-link", o->openLink,
                     "A link that opens the game (as an invitation link would)");
    play->add_option("--server", o->server,
                     "Address of a `tarvolo serve` (default: embedded services)");
    play->add_option("--scene", o->scene,
                     "Start scene (name or index; default: 0 if present, else Demo)");
    play->add_option("--inject", o->inject,
                     "Window only: timed input pushed through the window's event queue")
        ->check(CLI::ExistingFile);
    play->add_option("--report", o->report, "Print this object's text on exit (repeatable)");
    play->add_flag("--fixed-clock", o->fixedClock,
                   "Window only: each frame steps the fixed 60 fps clock as --headless does "
                   "(a window run shows what a headless run of as many frames shows)");
    play->add_option("--frames", o->frames,
                     "Quit after this many frames (headless without script: frames to run)");
    play->add_flag("--mute", o->mute, "No sound");
    play->add_option("--culture", o->culture,
                     "Culture of labels and number texts, e.g. de-DE (default: from LC_ALL/LANG)");
    play->add_option("--pace", o->paceMs,
                     "Headless: real milliseconds each frame lasts at least (0 = no pacing)");
    play->add_option("--last-writes-seconds", o->lastWritesSeconds,
                     "Real seconds the game's last writes may take to reach the server after it "
                     "quits (what is left goes out at the next start)")
        ->check(CLI::Range(0.0, 3600.0));
    play->add_option("--catalogue", o->catalogue,
                     "Headless: capture every scene and panel state into DIR (PNGs, "
                     "contact-sheet.png, layout.txt) and print the layout check's issues");
    play->add_option(
        "--catalogue-only", o->catalogueOnly,
        "With --catalogue: only the states whose name starts with this (main, game2/)");
    play->add_option("--width", o->width, "Initial window width")->check(CLI::Range(120, 4000));
    play->add_option("--height", o->height, "Initial window height")->check(CLI::Range(200, 4000));
    play->callback([o] {
        if (!o->script.empty() && !o->headless)
            throw CLI::ValidationError("--script", "needs --headless");
        if (!o->catalogue.empty() && !o->headless)
            throw CLI::ValidationError("--catalogue", "needs --headless");
        int code = o->catalogue.empty() ? runPlay(*o) : runCatalogueCommand(*o);
        if (code != 0) throw CLI::RuntimeError(code);
    });
}

}  // namespace tarvolo::cli
