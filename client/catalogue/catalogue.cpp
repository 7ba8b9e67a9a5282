#include "catalogue/catalogue.h"

#include <unistd.h>

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "account/sign_in_screen.h"
#include "app/game_services.h"
#include "app/main_screen.h"
#include "backend/app_settings.h"
#include "backend/platform.h"
#include "backend/utils.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/culture.h"
#include "engine/device/date_time.h"
#include "engine/device/device_profile.h"
#include "engine/device/preferences.h"
#include "engine/device/random.h"
#include "engine/media/resources.h"
#include "engine/net/web_request.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_input.h"
#include "host/art.h"
#include "host/contact_sheet.h"
#include "host/renderer.h"
#include "host/script_runner.h"
#include "scenes/scene_registry.h"
#include "sdk/auth/auth.h"
#include "sdk/db/database.h"
#include "server/auth/auth_service.h"
#include "server/server.h"
#include "slots/slot_refill.h"

namespace tarvolo::catalogue {

namespace fs = std::filesystem;
using engine::GameObject;

namespace {

constexpr uint64_t kSeed = 1;
// The fixed date every script starts at.
constexpr engine::DateTime kStartDate{2026, 12, 22, 10, 0, 0};
// The same instant in seconds since the epoch (the clocks that count in those).
constexpr int64_t kStartEpochSeconds =
    std::chrono::duration_cast<std::chrono::seconds>(
        std::chrono::sys_days{std::chrono::year{2026} / 12 / 22}.time_since_epoch())
        .count() +
    10 * 3600;

std::string slurp(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool writeFile(const fs::path& p, const std::string& text) {
    std::ofstream out(p, std::ios::binary | std::ios::trunc);
    out << text;
    return bool(out);
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t' || s.front() == '\r'))
        s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r'))
        s.remove_suffix(1);
    return s;
}

std::string unquote(std::string_view s) {
    s = trim(s);
    if (s.size() >= 2 && s.front() == '"' && s.back() == '"') s = s.substr(1, s.size() - 2);
    return std::string(s);
}

// Splits "PATH REST" or "\"PATH WITH SPACES\" REST" (with \" and \\ inside the quotes);
// an error when there is no path or nothing after it.
std::optional<std::string> splitPathArgument(std::string_view args, std::string& path,
                                             std::string_view& rest) {
    args = trim(args);
    size_t end = 0;
    path.clear();
    if (!args.empty() && args.front() == '"') {
        for (end = 1; end < args.size() && args[end] != '"'; ++end) {
            if (args[end] == '\\' && end + 1 < args.size()) ++end;
            path += args[end];
        }
        if (end >= args.size()) return "the quoted path has no closing quote";
        ++end;
        if (end < args.size() && args[end] != ' ' && args[end] != '\t')
            return "a space must follow the quoted path";
    } else {
        end = std::min(args.find_first_of(" \t"), args.size());
        path = std::string(args.substr(0, end));
    }
    rest = trim(args.substr(end));
    if (path.empty() || rest.empty()) return "needs a path and JSON";
    return std::nullopt;
}

// Runs frames until the control at PATH takes taps, for a reply that comes from a real
// service (its thread answers in real time, not on the game's clock): at least SECONDS of
// game time (default 10), and at most a minute of real time.
std::optional<std::string> waitInteractable(engine::Engine& eng, std::string_view args) {
    args = trim(args);
    const size_t sp = args.find(' ');
    const std::string path(args.substr(0, sp));
    double limit = 10;
    if (sp != std::string_view::npos) {
        try {
            limit = std::stod(std::string(trim(args.substr(sp + 1))));
        } catch (const std::exception&) {
            return "wait-interactable: bad SECONDS";
        }
    }
    auto ready = [&] {
        GameObject* g = host::ScriptRunner::resolve(path);
        auto* b = g ? g->getComponent<engine::Selectable>() : nullptr;
        if (!b || !b->isInteractable()) {
            std::this_thread::yield();  // the service's thread gets the processor
            return false;
        }
        return true;
    };
    // A busy machine can run SECONDS of game time before the service's thread has had its
    // turn, so the wait also lasts until a minute of real time has gone by.
    const auto started = std::chrono::steady_clock::now();
    while (!eng.advanceUntil(ready, limit)) {
        if (std::chrono::steady_clock::now() - started > std::chrono::minutes(1))
            return "wait-interactable: " + path + " did not become interactable";
    }
    return std::nullopt;
}

// The states a script captures, in order.
std::vector<std::string> capturesOf(const std::string& script) {
    std::vector<std::string> out;
    std::istringstream in(script);
    for (std::string line; std::getline(in, line);) {
        std::string_view l = trim(line);
        if (l.starts_with("capture ")) out.emplace_back(trim(l.substr(8)));
    }
    return out;
}

// One script's world: a fresh engine, device and in-process sign-in service, the game's scenes
// and art, and every clock the screens read following the engine's fixed clock.
class ScriptSession {
  public:
    ScriptSession(const fs::path& profile, const std::string& servicesUrl) : profile_(profile) {
        engine::Culture::setCurrent("en-US");
        fs::remove_all(profile_);
        fs::create_directories(profile_);
        eng.service<engine::RandomStreams>().setMasterSeed(kSeed);
        eng.service<engine::ProfileService>().use(engine::DeviceProfile::inFolder(profile_));
        // A fixed date that follows the engine's clock, so every run shows the same days.
        engine::DateTime::setNowSource([this] {
            const auto ms = static_cast<long long>(eng.time().unscaledTime * 1000.0);
            return kStartDate.plusMilliseconds(ms);
        });
        // The slot games' free refill counts down on the same clock.
        slots::setRefillClockSource(
            [this] { return kStartEpochSeconds + static_cast<int64_t>(eng.time().unscaledTime); });
        // Every reply of the loopback endpoints lands in the frame after its request, however
        // busy the machine is, so a state that waits for the services looks the same every run.
        engine::net::WebClient::get().setSettleEachFrame(15);
        AppSettings::setServicesBase(servicesUrl);
        Utils_::resetForTests();
        platform::clearPrefs();
        platform::setInternetReachable(true);
        configureGameServices({"", profile_.string()});
        seedError_ = seedController();
        host::registerArt(engine::resources());
        scenes::registerGameScenes(eng.scenes());
    }
    ~ScriptSession() {
        if (settingsBefore_) AppSettings::setCurrent(std::move(*settingsBefore_));
        engine::DateTime::setNowSource({});
        slots::setRefillClockSource({});
        engine::Culture::setCurrent("en-US");
    }

    // Why the global settings could not be written (the seed file named), if they could not.
    const std::optional<std::string>& seedError() const { return seedError_; }

    // The global settings a new player's start-up reads, as a fresh server holds them: every
    // node of the seed file, which is checked whole before any is written.
    std::optional<std::string> seedController() {
        const std::string file = contentDir() + "/server/controller_seed.json";
        std::ifstream in(file, std::ios::binary);
        if (!in) return file + ": cannot read the settings seed";
        std::stringstream text;
        text << in.rdbuf();
        boost::system::error_code ec;
        auto seed = boost::json::parse(text.str(), ec);
        if (ec) return file + ": not JSON (" + ec.message() + ")";
        if (!seed.is_object()) return file + ": not a JSON object";
        for (const auto& [node, values] : seed.as_object())
            if (!values.is_object())
                return file + ": \"" + std::string(node) + "\" is not an object";
        for (const auto& [node, values] : seed.as_object()) {
            auto t = sdk::db::Database::defaultInstance()
                         .rootReference()
                         .child(std::string(node))
                         .setValueAsync(values);
            eng.advanceUntil([&] { return t.isDone(); }, 5);
            if (!t.isCompleted())
                return file + ": writing \"" + std::string(node) +
                       "\" failed: " + (t.isDone() ? t.error() : std::string("no answer"));
        }
        return std::nullopt;
    }

    std::optional<std::string> signIn(const std::string& name) {
        auto button = [](const char* path) -> engine::Button* {
            GameObject* g = host::ScriptRunner::resolve(path);
            return g ? g->getComponent<engine::Button>() : nullptr;
        };
        eng.scenes().loadScene(0);
        eng.step();
        if (!eng.advanceUntil(
                [&] {
                    auto* b = button(signinpaths::googleButton);
                    return b && b->isInteractable();
                },
                30))
            return "sign-in: the Google button never became interactable";
        auto& input = eng.service<engine::UiInput>();
        input.tap(*host::ScriptRunner::resolve(signinpaths::googleButton));
        eng.step();
        // A device that knows accounts lists them first; the new account is made in the form.
        auto shown = [](const char* path) {
            GameObject* g = host::ScriptRunner::resolve(path);
            return g && g->activeInHierarchy();
        };
        if (!eng.advanceUntil([] { return host::ScriptRunner::resolve(signinpaths::emailField); },
                              30))
            return "sign-in: no new-account form";
        // (A device that still holds a user resumes it meanwhile and leaves this scene.)
        auto leftSignIn = [&] {
            auto* s = eng.scenes().activeScene();
            return !s || s->index() != 0 || eng.scenes().isLoadPending();
        };
        eng.advanceUntil(
            [&] {
                return shown(signinpaths::emailField) || shown(signinpaths::createAccount) ||
                       leftSignIn();
            },
            5);
        if (!leftSignIn() && !shown(signinpaths::emailField) && shown(signinpaths::createAccount)) {
            input.tap(*host::ScriptRunner::resolve(signinpaths::createAccount));
            eng.step();
        }
        if (leftSignIn() || !host::ScriptRunner::resolve(signinpaths::emailField))
            return "sign-in: the device resumed the account it holds instead";
        // Each script has a sign-in service of its own: the addresses repeat on every run.
        const std::string email = "player" + std::to_string(++accounts_) + "@example.com";
        host::ScriptRunner::resolve(signinpaths::emailField)
            ->getComponent<engine::InputField>()
            ->setText(email);
        host::ScriptRunner::resolve(signinpaths::nameField)
            ->getComponent<engine::InputField>()
            ->setText(name);
        if (GameObject* password = host::ScriptRunner::resolve(signinpaths::passwordField))
            password->getComponent<engine::InputField>()->setText("catalogue player");
        input.tap(*host::ScriptRunner::resolve(signinpaths::createButton));
        eng.step();
        auto inMain = [&] {
            auto* s = eng.scenes().activeScene();
            return s && s->index() == 1 && !eng.scenes().isLoadPending();
        };
        if (!eng.advanceUntil(inMain, 60)) return "sign-in: the main screen never opened";
        if (!eng.advanceUntil(
                [] {
                    GameObject* w = host::ScriptRunner::resolve(mainpaths::waitPanel);
                    return !w || !w->activeInHierarchy();
                },
                60))
            return "sign-in: the start-up load never finished";
        lastUid_ = Utils_::currentUid();
        return std::nullopt;
    }

    std::optional<std::string> dbSet(std::string path, std::string_view json) {
        for (size_t at; (at = path.find("{uid}")) != std::string::npos;)
            path.replace(at, 5, Utils_::currentUid());
        boost::system::error_code ec;
        auto value = boost::json::parse(json, ec);
        if (ec) return "db-set: bad JSON: " + ec.message();
        auto t = sdk::db::Database::defaultInstance().rootReference().child(path).setValueAsync(
            std::move(value));
        eng.advanceUntil([&] { return t.isDone(); }, 10);
        if (!t.isCompleted()) return "db-set " + path + ": " + t.error();
        return std::nullopt;
    }

    // A setting of this script only (the next script starts with the settings as they were).
    void setSetting(const std::string& key, const std::string& value) {
        if (!settingsBefore_) settingsBefore_ = AppSettings::current();
        AppSettings::current().set(key, value);
        Utils_::reloadSettings();  // the shared state's copies (the geo-IP addresses) follow
    }

    // The account the last sign-in made (for block-account).
    const std::string& lastUid() const { return lastUid_; }

    engine::Engine eng;

  private:
    fs::path profile_;
    std::string lastUid_;
    std::optional<AppSettings> settingsBefore_;
    std::optional<std::string> seedError_;
    int accounts_ = 0;
};

}  // namespace

std::string pngNameOf(const std::string& state) {
    std::string out = state;
    std::replace(out.begin(), out.end(), '/', '-');
    return out + ".png";
}

std::vector<std::string> CatalogueRun::issueLines() const {
    std::vector<std::string> out;
    for (const auto& s : states)
        for (const auto& i : s.issues) out.push_back(s.name + " " + i.key());
    return out;
}

CatalogueRun runCatalogue(const CatalogueOptions& options) {
    CatalogueRun run;
    const fs::path out = options.outDir;
    std::error_code ec;
    fs::create_directories(out, ec);
    if (ec) {
        run.errors.push_back("cannot create " + out.string() + ": " + ec.message());
        return run;
    }
    const fs::path scriptsDir = options.scriptsDir.empty() ? fs::path(contentDir()) / "catalogue"
                                                           : fs::path(options.scriptsDir);
    std::vector<fs::path> scripts;
    for (const auto& e : fs::directory_iterator(scriptsDir, ec))
        if (e.path().extension() == ".script") scripts.push_back(e.path());
    std::sort(scripts.begin(), scripts.end());
    if (scripts.empty()) {
        run.errors.push_back("no catalogue scripts in " + scriptsDir.string());
        return run;
    }
    const fs::path work =
        fs::temp_directory_path() / ("tarvolo-catalogue-" + std::to_string(::getpid()));
    fs::remove_all(work, ec);
    // The services as the game embeds them, with a version file of the catalogue's own that a
    // script may replace (`version-file`) and each script starts from the shipped one.
    const fs::path versionFile = work / "version.json";
    const std::string shippedVersion = slurp(fs::path(contentDir()) / "server" / "version.json");
    fs::create_directories(work, ec);
    auto matches = [&](const std::string& state) { return state.starts_with(options.only); };

    for (const auto& file : scripts) {
        const std::string text = slurp(file);
        const auto captures = capturesOf(text);
        // A script without captures (a check of behaviour) runs with the whole catalogue.
        if (captures.empty() ? !options.only.empty()
                             : std::none_of(captures.begin(), captures.end(), matches))
            continue;
        writeFile(versionFile, shippedVersion);
        // Services of the script's own, started empty: what a script shows never depends on
        // the scripts run before it (nor on which ones --catalogue-only picked).
        server::ServeOptions serveOptions;
        serveOptions.dataDir = (work / "services").string();
        fs::remove_all(serveOptions.dataDir, ec);
        serveOptions.threads = 1;
        serveOptions.versionFile = versionFile.string();
        // The request meter refills by the real clock, which a scripted run outpaces.
        serveOptions.rankingDeviceBurst = 1e9;
        std::string serveError;
        std::unique_ptr<server::Server> services = server::Server::start(serveOptions, &serveError);
        if (!services) {
            run.errors.push_back(file.filename().string() +
                                 ": cannot start the services: " + serveError);
            continue;
        }
        // The device signs in with the services' own sign-in service, as the game does with its
        // embedded one, so the id tokens it gets are those the services (short links) accept;
        // each script's accounts are its own. Let go before the services stop.
        struct UseServicesSignIn {
            explicit UseServicesSignIn(server::Server& s) {
                sdk::auth::useInProcessService(&s.auth());
            }
            ~UseServicesSignIn() { sdk::auth::useInProcessService(nullptr); }
        } useServicesSignIn{*services};
        ScriptSession session(work / "profile", services->url());
        if (session.seedError()) {
            // Every script would start from the same broken settings.
            run.errors.push_back("settings seed: " + *session.seedError());
            session.eng.quit();
            break;
        }
        host::ScriptRunner::Options ro;
        ro.onSeed = [](uint64_t s) {
            engine::Engine::current().service<engine::RandomStreams>().setMasterSeed(s);
        };
        host::ScriptRunner runner(session.eng, ro);
        session.eng.step();
        std::istringstream in(text);
        int lineNo = 0;
        for (std::string lineText; std::getline(in, lineText);) {
            ++lineNo;
            std::string_view line = trim(lineText);
            std::optional<std::string> error;
            auto arg = [&](size_t n) { return trim(line.substr(std::min(n, line.size()))); };
            if (line.starts_with("capture ")) {
                const std::string name(arg(8));
                if (!matches(name)) continue;
                CatalogueState state;
                state.name = name;
                state.issues = host::checkLayout(runner.renderer());
                state.png = (out / pngNameOf(name)).string();
                if (!runner.renderer().writePng(state.png)) error = "cannot write " + state.png;
                run.states.push_back(std::move(state));
            } else if (line.starts_with("culture ")) {
                if (!engine::Culture::setCurrent(arg(8))) error = "unknown culture";
            } else if (line.starts_with("sign-in")) {
                std::string name = unquote(arg(7));
                error = session.signIn(name.empty() ? "Pat Player" : name);
            } else if (line.starts_with("pref-int ") || line.starts_with("pref-string ")) {
                const bool isInt = line.starts_with("pref-int ");
                std::string_view rest = arg(isInt ? 9 : 12);
                const size_t sp = rest.find(' ');
                const std::string key(rest.substr(0, sp));
                const std::string value =
                    sp == std::string_view::npos ? std::string() : unquote(rest.substr(sp + 1));
                auto& prefs = engine::Preferences::get();
                if (isInt)
                    prefs.setInt(key, std::stoi(value));
                else
                    prefs.setString(key, value);
                prefs.save();
            } else if (line.starts_with("internet ")) {
                const std::string_view state = arg(9);
                if (state != "on" && state != "off")
                    error = "internet takes on or off";
                else
                    platform::setInternetReachable(state == "on");
            } else if (line.starts_with("setting ")) {
                std::string_view rest = arg(8);
                const size_t sp = rest.find(' ');
                if (sp == std::string_view::npos)
                    error = "setting needs a key and a value";
                else
                    session.setSetting(std::string(rest.substr(0, sp)),
                                       unquote(rest.substr(sp + 1)));
            } else if (line.starts_with("version-file ")) {
                if (!writeFile(versionFile, std::string(arg(13))))
                    error = "cannot write " + versionFile.string();
            } else if (line.starts_with("db-set ")) {
                std::string path;
                std::string_view json;
                if (auto why = splitPathArgument(arg(7), path, json))
                    error = "db-set: " + *why;
                else
                    error = session.dbSet(path, json);
            } else if (line == "block-account") {
                // As an operator does: from now the account cannot sign in or be resumed.
                if (session.lastUid().empty())
                    error = "block-account: no account signed in yet";
                else if (auto r = services->auth().setDisabled(session.lastUid(), true); !r.ok())
                    error = "block-account: " + r.error.message;
            } else if (line.starts_with("tap-no-frame ")) {
                // What the screen shows in the frame of a tap, before the next frame runs (a
                // cover that the next frame's scene change takes away).
                GameObject* target = host::ScriptRunner::resolve(arg(13));
                if (!target)
                    error = "tap-no-frame: no object " + std::string(arg(13));
                else if (!session.eng.service<engine::UiInput>().tap(*target))
                    error = "tap-no-frame: " + std::string(arg(13)) + " does not take the tap";
            } else if (line.starts_with("wait-interactable ")) {
                error = waitInteractable(session.eng, arg(18));
            } else {
                error = runner.runLine(line);
            }
            if (error) {
                run.errors.push_back(file.filename().string() + ": line " + std::to_string(lineNo) +
                                     ": " + *error);
                break;
            }
        }
        session.eng.quit();
        // The session ends first, then the sign-in service is let go and the services stop.
    }
    fs::remove_all(work, ec);

    std::ofstream report(out / "layout.txt");
    for (const auto& s : run.states)
        for (const auto& i : s.issues)
            report << s.name << " " << i.key() << "  # " << i.detail << "\n";
    if (options.thumbWidth > 0 && options.sheetColumns > 0 && !run.states.empty()) {
        std::vector<host::SheetItem> items;
        for (const auto& s : run.states) items.push_back({s.name, s.png});
        std::string error;
        if (!host::writeContactSheet(items, (out / "contact-sheet.png").string(),
                                     options.sheetColumns, options.thumbWidth, &error))
            run.errors.push_back("contact sheet: " + error);
    }
    return run;
}

}  // namespace tarvolo::catalogue
