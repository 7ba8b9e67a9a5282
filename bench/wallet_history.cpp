// The wallet as its operator sees it, headless on the embedded backends, one
// signed-in player on the main screen:
//   BM_HistoryPanelShow/N   showing the cash-out history of a player with N stored requests:
//                           the whole node is read and parsed, the 20 newest rows are built
//                           ("ms" of real time per showing, until the rows are up)
//   BM_CashoutRequest       one $5 request from the tap to the success panel: the e-mail and
//                           history reads and the atomic update (its record and the balance
//                           are put back between iterations, untimed)
// Figures are real time in milliseconds; the frame loop is stepped as fast as it goes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>

#include "account/sign_in_screen.h"
#include "app/game_services.h"
#include "app/main_screen.h"
#include "backend/app_settings.h"
#include "backend/record_keys.h"
#include "backend/utils.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/device/date_time.h"
#include "engine/device/device_profile.h"
#include "engine/media/resources.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_input.h"
#include "host/art.h"
#include "scenes/scene_registry.h"
#include "server/server.h"
#include "wallet/side_menu_controller.h"
#include "wallet/wallet_screens.h"

namespace {

using Clock = std::chrono::steady_clock;
namespace wp = tarvolo::walletpaths;

// Asks the engine first and, if that gives nothing, walks the scene's root objects itself. For
// "A/B/C" the root named A is asked for "B/C"; the first root with that name decides, even when
// the result is null.
engine::GameObject* find(std::string_view path) {
    if (auto* g = engine::findObject(path)) return g;
    const auto slash = path.find('/');
    for (auto* root : engine::rootObjects())
        if (root->name() == path.substr(0, slash)) return root->find(path.substr(slash + 1));
    return nullptr;
}

// A missing object counts as inactive, so a caller waiting for something to be hidden has to test
// find as well if the object must exist.
bool active(std::string_view path) {
    auto* g = find(path);
    return g && g->activeInHierarchy();
}

// A player on the main screen of a headless game with embedded backends.
class Session {
  public:
    explicit Session(const std::string& name) {
        folder_ = std::filesystem::temp_directory_path() /
                  ("tarvolo-bench-wallet-" + std::to_string(::getpid())) / name;
        // The library may call a benchmark function several times in one process to settle its
        // iteration count, and each call builds a Session on this same folder. Records left by the
        // call before would otherwise still be there.
        std::filesystem::remove_all(folder_);
        std::filesystem::create_directories(folder_);
        eng_.service<engine::ProfileService>().use(engine::DeviceProfile::inFolder(folder_));
        const std::string clientId =
            tarvolo::AppSettings::load(tarvolo::contentDir() + "/settings.toml", "")
                .get("webClientId");
        embedded_ = server::startEmbedded(folder_.string() + "/embedded", {clientId});
        // ready_ is still false here, so the benchmark reports the error instead of running.
        if (embedded_.port == 0) return;
        tarvolo::configureGameServices({embedded_.url, folder_.string()});
        tarvolo::host::registerArt(engine::resources());
        tarvolo::scenes::registerGameScenes(eng_.scenes());
        eng_.scenes().loadScene(0);
        auto& input = eng_.service<engine::UiInput>();
        // The condition below is tested before every frame, so these flags keep a step from being
        // repeated. A tap that is not accepted leaves its flag false and is tried again on the
        // next frame.
        bool tapped = false, submitted = false;
        ready_ = pump([&] {
            auto* scene = eng_.scenes().activeScene();
            // Without the find, a wait panel that does not exist yet would pass for a hidden one
            // and the session would count as ready too early.
            if (scene && scene->index() == 1 && !eng_.scenes().isLoadPending() &&
                find(tarvolo::mainpaths::waitPanel) && !active(tarvolo::mainpaths::waitPanel))
                return true;
            if (!scene || scene->index() != 0) return false;
            auto* google = find(tarvolo::signinpaths::googleButton);
            if (!tapped && google && google->getComponent<engine::Button>()->interactable())
                tapped = input.tap(*google);
            if (tapped && !submitted && active(tarvolo::signinpaths::emailField)) {
                find(tarvolo::signinpaths::emailField)
                    ->getComponent<engine::InputField>()
                    ->setText("bench@example.com");
                find(tarvolo::signinpaths::nameField)
                    ->getComponent<engine::InputField>()
                    ->setText("Bench Player");
                submitted = input.tap(*find(tarvolo::signinpaths::createButton));
            }
            return false;
        });
    }
    // The engine quits while the server is still up, then the server stops, and its files go last.
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~Session() {
        eng_.quit();
        if (embedded_.stop) embedded_.stop();
        std::error_code ec;
        std::filesystem::remove_all(folder_, ec);
    }
    bool ready() const { return ready_; }

    // Steps frames until the condition holds (false after 30 s of real time).
    bool pump(const std::function<bool()>& condition) {
        // A condition that already holds costs no frame. The clock is read only between frames, so
        // a slow frame can run past the limit.
        const auto giveUp = Clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (Clock::now() > giveUp) return false;
            eng_.step();
        }
        return true;
    }
    // isDone ends the wait for success and failure alike; isCompleted then tells them apart.
    bool commit(engine::Task<void> t) {
        pump([&] { return t.isDone(); });
        return t.isCompleted();
    }
    bool tap(std::string_view path) {
        auto* g = find(path);
        const bool ok = g && eng_.service<engine::UiInput>().tap(*g);
        eng_.step();
        return ok;
    }
    sdk::db::DatabaseReference at(const std::string& path) {
        return tarvolo::Utils_::dbReference.child(path);
    }
    std::string uid() const { return tarvolo::Utils_::currentUid(); }

  private:
    std::filesystem::path folder_;
    engine::Engine eng_;
    server::EmbeddedServer embedded_;
    bool ready_ = false;
};

void BM_HistoryPanelShow(benchmark::State& state) {
    Session s("history");
    if (!s.ready()) return state.SkipWithError("the main screen did not come up");
    const int stored = int(state.range(0));
    // Stored in slices: one write may carry only so many values.
    std::map<std::string, boost::json::value> slice;
    // The update merges, so each slice adds to those stored before it. An empty slice counts as
    // stored.
    auto flush = [&] {
        const bool ok =
            slice.empty() || s.commit(s.at("History/" + s.uid()).updateChildrenAsync(slice));
        slice.clear();
        return ok;
    };
    using namespace std::chrono;
    // One record per consecutive day, since the day is the key and a repeated one would overwrite
    // its record. Record 0 is 1 January 2000, record 31 is 1 February 2000, and 10000 records end
    // on 18 May 2027.
    const sys_days first = year{2000} / January / 1;
    for (int i = 0; i < stored; ++i) {
        const year_month_day d{first + days{i}};
        const auto key = tarvolo::keys::historyDayKey(
            {int(d.year()), int(unsigned(d.month())), int(unsigned(d.day()))});
        slice[key] = boost::json::object{{"paymentAmount", "$5"},   {"status", "Paid"},
                                         {"totalImpr", i},          {"totalSurvey", 0},
                                         {"surveyPointsEarned", 0}, {"screenoutCount", 0}};
        // With 1000 records this flushes at i = 499 and i = 999 and leaves the flush after the
        // loop nothing to write; with 25 that last flush writes them all.
        if (slice.size() == 500 && !flush())
            return state.SkipWithError("the history could not be stored");
    }
    if (!flush()) return state.SkipWithError("the history could not be stored");
    auto* panel = find(wp::historyPanel);
    auto* grid = find(wp::historyGrid);
    const size_t rows = std::min(stored, 20);
    for (auto _ : state) {
        panel->setActive(true);
        if (!s.pump([&] {
                return !active(wp::historyProgress) &&
                       static_cast<size_t>(grid->transform().childCount()) == rows;
            }))
            return state.SkipWithError("the rows did not come up");
        state.PauseTiming();
        panel->setActive(false);
        // The grid has to be empty before the clock resumes, or rows left from this showing would
        // satisfy the row count of the next one at once.
        s.pump([&] { return grid->transform().childCount() == 0; });
        state.ResumeTiming();
    }
    state.counters["rows"] = double(rows);
}
BENCHMARK(BM_HistoryPanelShow)->Arg(25)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_CashoutRequest(benchmark::State& state) {
    Session s("cashout");
    if (!s.ready()) return state.SkipWithError("the main screen did not come up");
    if (!s.commit(s.at("Settings/" + s.uid())
                      .updateChildrenAsync({{"paypalEmail", "bench@paypal.example"}})))
        return state.SkipWithError("the e-mail could not be stored");
    find(wp::cashoutPanel)->setActive(true);
    auto& menu = *tarvolo::SideMenuController::Instance;
    for (auto _ : state) {
        state.PauseTiming();
        // Each round starts from the same balance and an empty history, so its figure does not
        // depend on the rounds before it.
        menu.points = 5000;
        if (!s.commit(s.at("History/" + s.uid()).removeValueAsync()))
            return state.SkipWithError("the history could not be emptied");
        state.ResumeTiming();
        // A tap that fails ends the run at once instead of waiting out the 30 s. The frame stepped
        // inside tap is part of the measured time.
        if (!s.tap(wp::cashout5) || !s.pump([&] { return active(wp::successMsg); }))
            return state.SkipWithError("the request did not succeed");
        state.PauseTiming();
        // Left active, the message would end the next round's wait before its request was
        // answered.
        find(wp::successMsg)->setActive(false);
        state.ResumeTiming();
    }
}
BENCHMARK(BM_CashoutRequest)->Unit(benchmark::kMillisecond)->Iterations(50);

}  // namespace

BENCHMARK_MAIN();
