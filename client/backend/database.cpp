#include "backend/database.h"

#include <map>
#include <optional>
#include <utility>

#include "app/game_controller.h"
#include "backend/record_keys.h"
#include "backend/utils.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/culture.h"
#include "wallet/side_menu_controller.h"

namespace tarvolo {
namespace {

struct Registered {
    sdk::db::DatabaseReference reference;
    sdk::db::ListenerHandle handle;
};
std::vector<Registered>& startupListeners() {
    static std::vector<Registered> list;
    return list;
}

using Handler = void (GameController::*)(const sdk::db::ValueChangedEventArgs&);

// Registers a listener that calls the given controller's handler while that controller lives.
void listen(const sdk::db::DatabaseReference& reference, GameController& controller,
            Handler handler) {
    engine::Ref<GameController> target(&controller);
    auto handle = reference.addValueChangedListener(
        [target, handler](const sdk::db::ValueChangedEventArgs& args) {
            if (auto* gc = target.get()) (gc->*handler)(args);
        });
    startupListeners().push_back({reference, handle});
}

template <class T>
std::optional<T> parseAs(std::string_view text) {
    const auto& culture = engine::Culture::current();
    if constexpr (std::is_same_v<T, std::int32_t>)
        return culture.parseInt32(text);
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return culture.parseInt64(text);
    else if constexpr (std::is_same_v<T, double>)
        return culture.parseDouble(text);
    else
        return engine::Culture::parseBool(text);
}

template <class T>
const char* typeName() {
    if constexpr (std::is_same_v<T, std::int32_t>)
        return "a 32-bit integer";
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return "a 64-bit integer";
    else if constexpr (std::is_same_v<T, double>)
        return "a number";
    else
        return "True or False";
}

// Copies one key into target when it has a value; "" on success, else why it failed.
template <class T>
std::string copyKey(const sdk::db::DataSnapshot& node, std::string_view key, T& target,
                    bool required) {
    const auto child = node.child(key);
    if (!child.exists())
        return required ? node.path() + "/" + std::string(key) + " has no value" : std::string();
    const std::string text = child.valueText();
    auto parsed = parseAs<T>(text);
    if (!parsed) return child.path() + ": \"" + text + "\" is not " + typeName<T>();
    target = *parsed;
    return {};
}

template <class T>
std::string textOf(const T& value) {
    if constexpr (std::is_same_v<T, bool>)
        return engine::boolText(value);
    else
        return engine::Culture::enUS().toText(value);
}

// Ends the load's task as cancelled when its routine ends without a result
// (the main screen went away mid-load).
struct LoadGuard {
    engine::TaskSource<void> done;
    ~LoadGuard() { done.setCanceled(); }
};

}  // namespace

void Database::removeStartupListeners() {
    for (auto& r : startupListeners()) r.reference.removeValueChangedListener(r.handle);
    startupListeners().clear();
}

size_t Database::startupListenerCount() { return startupListeners().size(); }

engine::Task<void> Database::getInitValues() {
    engine::TaskSource<void> done;
    auto* gc = GameController::Instance.get();
    if (!gc) {
        done.setError("the main screen is not running");
        return done.task();
    }
    gc->startRoutine(load(shared_from_this(), done));
    return done.task();
}

engine::Routine Database::load(std::shared_ptr<Database> self, engine::TaskSource<void> done) {
    LoadGuard guard{done};
    GameController& gc = *GameController::Instance;
    const std::string uid = Utils_::currentUid();
    if (uid.empty() || !Utils_::dbReference.isValid()) {
        done.setError(uid.empty() ? "no user is signed in" : "the database is not open");
        co_return;
    }
    const auto record = Utils_::userRecord(uid);

    // 1. The player record.
    auto read = co_await record.getValueAsync();
    if (!read.isCompleted()) {
        done.setError("reading the player record failed: " + read.error());
        co_return;
    }
    userSnapshot_ = read.result();

    // 2. Copy it; absent keys keep what memory holds, except spins (2 for a new player). A
    // balance that does not parse ends the load (playing on would write a balance that was
    // never read); a counter that does not parse is logged and keeps what memory holds.
    if (!userSnapshot_.child(keys::spins).exists()) gc.spins = 2;
    auto* menu = SideMenuController::Instance.get();
    double pointsSink = 0;
    double& pointsTarget = menu ? menu->points : pointsSink;
    std::string error = [&] {
        std::string e;
        if (!(e = copyKey(userSnapshot_, keys::spins, gc.spins, false)).empty()) return e;
        if (!(e = copyKey(userSnapshot_, keys::tokens, gc.currentTokens, false)).empty()) return e;
        return copyKey(userSnapshot_, keys::points, pointsTarget, false);
    }();
    if (!error.empty()) {
        recordUnreadable_ = true;
        done.setError(error);
        co_return;
    }
    auto counter = [&](std::string_view key, auto& target) {
        if (auto e = copyKey(userSnapshot_, key, target, false); !e.empty())
            engine::logWarning("start-up load: " + e + "; keeping " + textOf(target));
    };
    counter(keys::totalImprCount, Utils_::totalImprCount);
    counter(keys::videoWatchedCount, Utils_::videoWatchedCount);
    counter(keys::spinCount, Utils_::spinCount);
    counter(keys::surveyCompletedCount, Utils_::surveyCompletedCount);
    counter(keys::rate, Utils_::rating);
    counter(keys::totalEarned, Utils_::totalEarned);
    counter(keys::screenoutCount, Utils_::screenoutCount);
    counter(keys::surveyPointsEarned, Utils_::surveyPointsEarned);
    counter(keys::totalRevenue, Utils_::totalRevenue);
    counter(keys::surveyCPA, Utils_::surveyCPA);
    if (!menu) engine::logWarning("start-up load: no side menu to hold the points");
    Utils_::recordReadFor = uid;

    // A wheel spin that started in an earlier run and was never credited is credited now.
    std::int64_t unsettledPrize = 0;
    if (auto e = copyKey(userSnapshot_, keys::wheelSpinPrize, unsettledPrize, false); !e.empty())
        engine::logWarning("start-up load: " + e + "; the unfinished wheel spin pays nothing");
    if (userSnapshot_.child(keys::wheelSpinPrize).exists()) {
        gc.currentTokens += unsettledPrize;
        Utils_::updateWheelSpinCredited(uid, pointsTarget, gc.currentTokens, gc.spins);
        Utils_::updateLog("reward tokens " + engine::Culture::current().toText(unsettledPrize) +
                          " total tokens : " + engine::Culture::current().toText(gc.currentTokens));
    }

    // 3, 4. Online, and the app and device details.
    auto online = co_await Utils_::updateOnlineStatus(true);
    if (!online.isCompleted()) {
        done.setError("writing the online state failed: " + online.error());
        co_return;
    }
    auto details = co_await Utils_::updateVersion();
    if (!details.isCompleted()) {
        done.setError("writing the app details failed: " + details.error());
        co_return;
    }

    // 5, 6. The single-device check, then the balances on screen.
    listen(record.child(keys::accessToken), gc, &GameController::HandleAccessToken);
    gc.tokenD = gc.currentTokens;
    gc.updateUiPTS();
    gc.checkSpins();

    // 7, 8. The server switches, each followed by its listener where it has one.
    const auto controller = Utils_::dbReference.child(Utils_::controllerTable);
    auto settings = co_await controller.getValueAsync();
    if (!settings.isCompleted()) {
        done.setError("reading the server settings failed: " + settings.error());
        co_return;
    }
    controllerSnapshot_ = settings.result();
    // A missing or malformed server switch is an operator's slip that must not lock every
    // player out: it is logged and the switch keeps its value.
    const auto& c = controllerSnapshot_;
    auto setting = [&](std::string_view key, auto& target) {
        if (auto e = copyKey(c, key, target, true); !e.empty())
            engine::logError("start-up load: " + e + "; keeping " + textOf(target));
    };
    setting(keys::avgCpm, Utils_::avgCPM);
    listen(controller.child(keys::avgCpm), gc, &GameController::updateAvgCpm);
    setting(keys::VideoOrReward, gc.videoOrReward);
    listen(controller.child(keys::VideoOrReward), gc, &GameController::updateAdPriority);
    setting(keys::surveyScreenoutPayout, Utils_::screenoutPoints);
    listen(controller.child(keys::surveyScreenoutPayout), gc,
           &GameController::updateScreenOutPayout);
    setting(keys::enableNetworkErrorDialog, gc.isNetworkErrorDialogEnabled);
    setting(keys::reloadSurveyWithSpin, Utils_::isReloadSurveyEnabled);
    setting(keys::UnsupportedCountriesEnabled, Utils_::isUnsupportedCountryCheck);
    listen(controller.child(keys::isPangleBannerEnabled), gc, &GameController::updateBannerSwitch);

    // 9. The live revenue, fraud switch and impressions.
    listen(record.child(keys::totalRevenue), gc, &GameController::updateTotalRevenue);
    listen(controller.child(keys::isFraudIpCheckEnable), gc, &GameController::updateFraudIpCheck);
    listen(record.child(keys::totalImprCount), gc, &GameController::updateTotalImpr);

    // 10, 11. The network identity lookup, then the screen is the player's.
    gc.startRoutine(gc.GetIPRequest(Utils_::ipAddressAPI_4));
    if (auto* panel = gc.WaitPanel.get()) panel->setActive(false);
    userSnapshot_ = {};
    controllerSnapshot_ = {};
    done.setResult();
}

engine::Task<void> Database::saveSettings(const std::string& email,
                                          engine::Ref<engine::GameObject> loadingPanel) {
    const std::string uid = Utils_::currentUid();
    if (uid.empty() || !Utils_::dbReference.isValid()) {
        if (auto* panel = loadingPanel.get()) panel->setActive(false);
        return engine::Task<void>::fromError(uid.empty() ? "no user is signed in"
                                                         : "the database is not open");
    }
    auto saved =
        Utils_::dbReference.child(Utils_::settingsTable)
            .child(uid)
            .updateChildrenAsync({{std::string(keys::paypalEmail), boost::json::value(email)}});
    engine::TaskSource<void> done;
    saved.then([done, loadingPanel](const engine::Task<void>& t) mutable {
        // The panel comes down either way, so a failed save never locks the screen.
        if (auto* panel = loadingPanel.get()) panel->setActive(false);
        if (t.isCompleted()) return void(done.setResult());
        engine::logError("saveSettings failed: " + t.error());
        done.setError(t.error());
    });
    return done.task();
}

void Database::saveRating(std::int32_t rating) {
    const std::string uid = Utils_::currentUid();
    if (uid.empty() || !Utils_::dbReference.isValid()) {
        engine::logWarning("saveRating skipped: no user is signed in");
        return;
    }
    Utils_::userRecord(uid)
        .updateChildrenAsync({{std::string(keys::rate), rating}})
        .then([](const engine::Task<void>& t) {
            if (t.isFaulted()) engine::logWarning("saveRating failed: " + t.error());
        });
}

}  // namespace tarvolo
