/*
 * Runs the main scene: it resets the session's counters, loads the player's record, and keeps the
 * token and spin figures on screen in step with the balances. A spin is taken in onSpinButton, put
 * on record in onWheelSpinStarted and settled in addTokens, which shares a flag with the second
 * step to choose the kind of write. Balances change at once while the displayed figure follows in
 * a tween, and completion callbacks bring the two together. Database listeners feed settings
 * through one common parser that keeps the old value when a new one is unusable.
 */
#include "app/game_controller.h"

#include <cmath>

#include "app/wheel_controller.h"
#include "backend/database.h"
#include "backend/platform.h"
#include "backend/signed_in_user.h"
#include "backend/utils.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/culture.h"
#include "engine/media/renderers.h"
#include "engine/tween/tween.h"
#include "wallet/side_menu_controller.h"

namespace tarvolo {
namespace {

// The spelling is part of the stored key: with another one, HandleAccessToken would read the empty
// default instead of the saved value.
constexpr const char* kDevicePrefKey = "accesToken_device";

// Like setLabel below, this skips a reference that yields no object, so callers need not check
// whether the scene has set an element.
void setShown(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (auto* o = object.get()) o->setActive(shown);
}

void setLabel(const engine::Ref<engine::Text>& label, const std::string& text) {
    if (auto* l = label.get()) l->text = text;
}

// Without a main camera the clip plays at the world origin.
void playAtCamera(const engine::AudioClipPtr& clip) {
    if (!clip) return;
    glm::vec3 at{0, 0, 0};
    if (auto* cam = engine::Camera::main()) at = cam->transform().position();
    engine::AudioSource::playClipAtPoint(clip, at);
}

// The caller does not wait for the task; a failure ends as a warning. The continuation keeps the
// bare `writer` pointer, so pass a string literal or other text that outlives the task.
void logIfFailed(const char* writer, engine::Task<void> task) {
    task.then([writer](const engine::Task<void>& t) {
        if (t.isFaulted()) engine::logWarning(std::string(writer) + " failed: " + t.error());
    });
}

const engine::Culture& culture() { return engine::Culture::current(); }

// Numbers go through the current culture's parser, booleans through a static one. The last branch
// takes every type not named above it, so a new setting type needs its own branch here.
template <class T>
std::optional<T> parseAs(std::string_view text) {
    if constexpr (std::is_same_v<T, std::int32_t>)
        return culture().parseInt32(text);
    else if constexpr (std::is_same_v<T, std::int64_t>)
        return culture().parseInt64(text);
    else if constexpr (std::is_same_v<T, double>)
        return culture().parseDouble(text);
    else
        return engine::Culture::parseBool(text);
}

template <class T>
std::string shown(const T& value) {
    if constexpr (std::is_same_v<T, bool>)
        return engine::boolText(value);
    else
        return culture().toText(value);
}

// Chooses whether a missing value leaves a warning; the target stays unchanged either way.
enum class Absent { Logged, Ignored };

// The listener setters: a database error is logged and changes nothing; so is
// an absent (unless ignored) or malformed value, which keeps what memory holds.
template <class T>
void applySetting(const char* setter, const sdk::db::ValueChangedEventArgs& args, T& target,
                  Absent absent) {
    if (args.databaseError) {
        engine::logError(args.databaseError->message);
        return;
    }
    if (!args.snapshot.exists()) {
        if (absent == Absent::Logged)
            engine::logWarning(std::string(setter) + ": " + args.snapshot.path() +
                               " has no value; keeping " + shown(target));
        return;
    }
    const std::string text = args.snapshot.valueText();
    auto parsed = parseAs<T>(text);
    if (!parsed) {
        engine::logWarning(std::string(setter) + ": " + args.snapshot.path() + " holds \"" + text +
                           "\", which does not parse; keeping " + shown(target));
        return;
    }
    // Reached only with a parsed value, so the target is never left half changed or set to a
    // default.
    target = *parsed;
}

}  // namespace

// ---- lifecycle

void GameController::start() {
    Instance = engine::Ref<GameController>(this);
    Utils_::startUp();  // a main scene opened directly still has its settings
    if (auto* wheelObject = engine::findObject("Wheel")) {
        if (auto* wheel = wheelObject->getComponent<WheelController>())
            wheel->OpenWheel();
        else
            engine::logError("GameController: the Wheel object has no wheel");
    } else {
        engine::logError("GameController: no Wheel object in the scene");
    }
    setLabel(versionTxt, "v" + platform::appVersion());
    setShown(loginErrorDialog, false);
    setShown(startupErrorDialog, false);
    setShown(WaitPanel, true);

    // The Utils_ values are global and would otherwise carry over from an earlier visit to this
    // scene. The flags are reset before startLoad because updateFraudIpCheck sets two of them, and
    // a later reset could wipe out an answer that had already arrived.
    Utils_::spinCount = 0;
    Utils_::totalEarned = 0;
    isOnlineErrorDialog = false;
    isAdTimeOut = false;
    isIpRequestFailed = false;
    isFraudSwitchKnown = false;
    isFraudSwitchUnreadable = false;
    Utils_::isUnsupportedCountry = false;

    setShown(handIndicator, true);
    // Hides the hint after 4 seconds, unless the spin button has already done so.
    startRoutine(hideHandIndicator());
    updateMenu();

    Utils_::videoWatchedCount = 0;
    Utils_::spinCount = 0;
    Utils_::noMoreAds = false;

    startLoad();
    Utils_::updateLog("Device OS : " + platform::operatingSystem() +
                      " Device Model: " + platform::deviceModel());
}

void GameController::startLoad() {
    // A new start (or a retry) replaces the listeners of the previous one, and no balance is
    // written until this load has read the record again.
    Database::removeStartupListeners();
    Utils_::recordReadFor.clear();
    // Held as a member so that the loader lives until its task ends; the continuation below lets
    // go of it.
    database_ = std::make_shared<Database>();
    loadState_ = LoadState::Running;
    // The load can finish after this controller is gone, so the continuation holds an engine
    // reference and checks it instead of capturing `this`.
    engine::Ref<GameController> self(this);
    database_->getInitValues().then([self](const engine::Task<void>& t) {
        auto* gc = self.get();
        if (!gc) return;
        // Read before the reset on the next line, which gives up the loader that knows the answer.
        const bool unreadable = gc->database_ && gc->database_->recordUnreadable();
        gc->database_.reset();
        if (t.isCompleted()) {
            gc->loadState_ = LoadState::Done;
            engine::logInfo("start-up load done");
            return;
        }
        if (t.isCanceled()) return;
        gc->loadState_ = LoadState::Failed;
        engine::logError("start-up load failed: " + t.error());
        // Being signed out takes precedence over an unreadable record in all the texts below. The
        // retry button makes the same test, so the "Sign in" caption goes with the step that leads
        // to the sign-in scene.
        const bool signedOut = Utils_::currentUid().empty();
        // Say what went wrong: a record that holds a balance we cannot read is no connection
        // problem, and playing on would overwrite that balance.
        setLabel(gc->startupErrorTitle, signedOut    ? "Signed out"
                                        : unreadable ? "Account problem"
                                                     : "Connection problem");
        setLabel(gc->startupErrorTxt,
                 signedOut ? "You are not signed in on this device.\nSign in to play."
                 : unreadable
                     ? "Your balance could not be read, so nothing was changed.\nPlease try "
                       "again later."
                     : "We could not load your account.\nCheck your connection and try "
                       "again.");
        setLabel(gc->startupRetryCaption, signedOut ? "Sign in" : "Retry");
        setShown(gc->startupErrorDialog, true);
    });
}

void GameController::onStartupRetryBtn() {
    setShown(startupErrorDialog, false);
    // A load already under way is left to finish; starting a second one would remove its listeners
    // and replace its loader.
    if (loadState_ == LoadState::Running) return;
    if (Utils_::currentUid().empty()) {
        // Nobody to load: the sign-in screen is the way on.
        engine::Engine::current().scenes().loadScene(0);
        return;
    }
    setShown(WaitPanel, true);
    startLoad();
}

// The spin label is refreshed every frame, so code that changes `spins` need not touch it. The
// token label has no such refresh and changes through countTokens or updateUiPTS.
void GameController::update() { setLabel(spinsNumTxt, std::to_string(spins)); }

void GameController::onDestroy() {
    // Clears the shared reference only if it still points here, so a newer controller that has
    // registered itself keeps its place.
    if (Instance.get() == this) Instance.reset();
}

void GameController::onApplicationPause(bool paused) {
    // The flag is inverted: pausing reports offline, resuming reports online.
    logIfFailed("updateOnlineStatus", Utils_::updateOnlineStatus(!paused));
}

void GameController::onApplicationQuit() {
    logIfFailed("updateOnlineStatus", Utils_::updateOnlineStatus(false));
    logIfFailed("updateTotalRevenue", Utils_::updateTotalRevenue());
}

// ---- balances

void GameController::setSpinAndRedeemInteractable(bool on) {
    // The two buttons are switched together: minusTokens turns them off for its count, and the end
    // of either count turns them on.
    if (auto* wheel = WheelController::Instance.get())
        if (auto* spin = wheel->spinBut.get()) spin->setInteractable(on);
    if (auto* redeem = redeemBtn.get()) redeem->setInteractable(on);
}

void GameController::countTokens(std::int64_t from, std::int64_t to,
                                 std::function<void()> onCounted) {
    engine::Ref<GameController> self(this);
    // The tween runs for 2 seconds after a 0.2 second delay. Its values are fractional and are
    // rounded to the nearest whole token, so 124.6 shows as 125. The format prints no group
    // separators and shows zero as "0".
    engine::tween::value(gameObject(), static_cast<double>(from), static_cast<double>(to), 2.0,
                         [self](double v) {
                             auto* gc = self.get();
                             if (!gc) return;
                             gc->tweenTokens = std::llround(v);
                             setLabel(gc->tokenTxt, culture().format(gc->tweenTokens, "###0"));
                         })
        .setDelay(0.2)
        .setOnComplete(std::move(onCounted));
}

void GameController::addTokens(std::int64_t rewardVal) {
    // tokenD holds the displayed total at rest but the amount being applied during a count. From
    // 100 with a prize of 50, tweenTokens becomes 100 and tokenD 50, the count runs from 100 to
    // 150, and the callback sets tokenD to 150. currentTokens takes the prize at once, so the
    // balance written below does not depend on the animation.
    tweenTokens = tokenD;
    tokenD = rewardVal;
    currentTokens += rewardVal;
    const double points = SideMenuController::Instance ? SideMenuController::Instance->points : 0;
    if (wheelSpinUnsettled_) {
        // The wheel's prize: credited and the spin's record closed in one update.
        wheelSpinUnsettled_ = false;
        Utils_::updateWheelSpinCredited(Utils_::currentUid(), points, currentTokens, spins);
    } else {
        Utils_::updateTokens(Utils_::currentUid(), points, currentTokens, spins);
    }
    playAtCamera(addTokenClip);
    engine::Ref<GameController> self(this);
    countTokens(tweenTokens, tweenTokens + rewardVal, [self, rewardVal] {
        auto* gc = self.get();
        if (!gc) return;
        gc->tokenD = gc->tweenTokens;
        Utils_::updateLog("reward tokens " + culture().toText(rewardVal) +
                          " total tokens : " + culture().toText(gc->currentTokens));
        // The offer of more spins waits for the end of the count, so it does not appear while the
        // prize is still being added up.
        gc->checkSpins();
        gc->setSpinAndRedeemInteractable(true);
    });
}

void GameController::minusTokens(std::int64_t amount) {
    // Only the displayed figure moves here; currentTokens is left as it is, so the caller must
    // have settled the real balance. From 500 with an amount of 200, the label counts down to 300
    // and tokenD ends at 300.
    tweenTokens = tokenD;
    tokenD = amount;
    setSpinAndRedeemInteractable(false);
    engine::Ref<GameController> self(this);
    countTokens(tweenTokens, tweenTokens - amount, [self] {
        auto* gc = self.get();
        if (!gc) return;
        gc->tokenD = gc->tweenTokens;
        const double points =
            SideMenuController::Instance ? SideMenuController::Instance->points : 0;
        Utils_::updateLog("Redeem Points : " + culture().toText(points) +
                          " Tokens : " + culture().toText(gc->currentTokens) +
                          " Spins : " + culture().toText(gc->spins));
        gc->setSpinAndRedeemInteractable(true);
    });
}

// Also takes the offer away once the player has a spin again.
void GameController::checkSpins() { setShown(moreSpins, spins <= 0); }

// Writes the balance to the label directly, without a count. tokenD and tweenTokens stay as they
// are, and the next count starts from tokenD, so code that sets a new balance must set tokenD too.
void GameController::updateUiPTS() {
    setLabel(tokenTxt, std::to_string(currentTokens));
    setLabel(spinsNumTxt, std::to_string(spins));
    if (auto* menu = SideMenuController::Instance.get()) menu->updatePointsUI();
}

void GameController::onSpinButton() {
    setShown(handIndicator, false);
    if (spins <= 0) return;
    auto* wheel = WheelController::Instance.get();
    if (!wheel) {
        engine::logError("GameController: no wheel to spin");
        return;
    }
    // A wheel that refuses to turn costs nothing.
    if (auto problem = wheel->spinProblem()) {
        engine::logError("GameController: the wheel cannot spin: " + *problem);
        return;
    }
    playAtCamera(spinBtnClip);
    // The spin is taken before the wheel starts, because onWheelSpinStarted records `spins` as the
    // number left: with 3 spins, 2 goes on record.
    spins -= 1;
    Utils_::spinCount += 1;
    wheel->Wheel();
}

void GameController::onWheelSpinStarted(std::int64_t prize) {
    // The cost and the drawn prize are on record before the wheel turns, so leaving before it
    // stops neither refunds the spin nor loses the prize (the next start credits it).
    wheelSpinUnsettled_ = true;
    // Until addTokens clears the flag set above, the next credit is taken as this spin's prize and
    // closes its record; credits after that are plain balance writes.
    Utils_::updateWheelSpinStarted(Utils_::currentUid(), spins, prize);
}

// ---- profile and screen

void GameController::updateMenu() {
    auto user = currentUser();
    // With no signed-in user, the name is cleared and DownloadPhoto gets an empty address.
    setLabel(userName, user ? user->DisplayName : std::string());
    startRoutine(DownloadPhoto(user ? user->PhotoUrl : std::string()));
}

engine::Routine GameController::hideHandIndicator() {
    co_await engine::WaitForSeconds{4};
    setShown(handIndicator, false);
}

void GameController::onExitBtn() { platform::quitApplication(); }

// ---- database listeners

void GameController::HandleAccessToken(const sdk::db::ValueChangedEventArgs& args) {
    if (args.databaseError) {
        engine::logError(args.databaseError->message);
        return;
    }
    // No stored token means there is nothing to compare with, so the player is left alone.
    if (!args.snapshot.exists()) return;
    const std::string stored = args.snapshot.valueText();
    const std::string mine = platform::prefString(kDevicePrefKey, "");
    // A device with no saved token reads as empty and so differs from any non-empty stored one. A
    // match does not hide a dialog that is already up.
    if (stored != mine) setShown(loginErrorDialog, true);
}

void GameController::updateAvgCpm(const sdk::db::ValueChangedEventArgs& args) {
    applySetting("updateAvgCpm", args, Utils_::avgCPM, Absent::Logged);
}

void GameController::updateBannerSwitch(const sdk::db::ValueChangedEventArgs& args) {
    if (args.databaseError) engine::logError(args.databaseError->message);
}

void GameController::updateFraudIpCheck(const sdk::db::ValueChangedEventArgs& args) {
    applySetting("updateFraudIpCheck", args, Utils_::isFraudIpCheckEnabled, Absent::Logged);
    // The geo-IP lookup decides only once this switch is known; a failed or malformed
    // value counts as on, so nobody earns before the check can run.
    isFraudSwitchKnown = true;
    // A missing value is not unreadable: the switch in memory then decides. The flag is worked out
    // afresh for each event, so a later well-formed value clears it.
    isFraudSwitchUnreadable =
        args.databaseError ||
        (args.snapshot.exists() && !engine::Culture::parseBool(args.snapshot.valueText()));
}

void GameController::updateScreenOutPayout(const sdk::db::ValueChangedEventArgs& args) {
    applySetting("updateScreenOutPayout", args, Utils_::screenoutPoints, Absent::Logged);
}

void GameController::updateAdPriority(const sdk::db::ValueChangedEventArgs& args) {
    // This setting is kept in the controller, not in Utils_, so a new controller starts from 0
    // until a value arrives.
    applySetting("updateAdPriority", args, videoOrReward, Absent::Logged);
}

void GameController::updateTotalRevenue(const sdk::db::ValueChangedEventArgs& args) {
    // A missing total is passed over without a warning and the figure in memory stands; the
    // impression count below is treated the same way.
    applySetting("updateTotalRevenue", args, Utils_::totalRevenue, Absent::Ignored);
}

void GameController::updateTotalImpr(const sdk::db::ValueChangedEventArgs& args) {
    applySetting("updateTotalImpr", args, Utils_::totalImprCount, Absent::Ignored);
}

}  // namespace tarvolo
