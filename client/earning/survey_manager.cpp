/*
 * Runs surveys for the main screen: it sets up the survey SDK, follows its events and credits the
 * player when a finished survey closes. start subscribes the handlers, loadSurvey asks for a
 * survey and startSurvey shows it. SurveyOpened raises ispaused, which update turns into a stopped
 * game clock until SurveyClosed lowers it. Completion and payment are separate steps:
 * SurveyCompleted records the points and raises surveyCompl, and SurveyClosed pays them.
 */
#include "earning/survey_manager.h"

#include "app/game_controller.h"
#include "app/more_spin_panel.h"
#include "backend/app_settings.h"
#include "backend/utils.h"
#include "earning/simulation_settings.h"
#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/culture.h"

namespace tarvolo {
namespace {

std::string number(std::int64_t v) { return engine::Culture::current().toText(v); }

sdk::survey::SurveySdk& surveys() { return sdk::survey::SurveySdk::get(); }

}  // namespace

// Lets invoke find logClosed by name; the string has to match the one in SurveyClosed.
SurveyManager::SurveyManager() { registerMethod("logClosed", &SurveyManager::logClosed); }

void SurveyManager::awake() {
    Instance = engine::Ref<SurveyManager>(this);
    apiKey = AppSettings::current().get("surveyApiKey");
    releaseMode = true;
    rewardMode = true;
    if (!surveys().configured()) surveys().configure(surveySimulationFromSettings());
}

void SurveyManager::start() {
    Instance = engine::Ref<SurveyManager>(this);
    SubscribeToSurveyEvents();
}

// Written on every update, so a time scale set elsewhere lasts only until this component updates
// again.
void SurveyManager::update() { engine::Engine::current().setTimeScale(ispaused ? 0 : 1); }

void SurveyManager::onDisable() { UnsubscribeFromSurveyEvents(); }

void SurveyManager::onDestroy() {
    // Does nothing if onDisable came first, since the list is then empty.
    UnsubscribeFromSurveyEvents();
    // A survey left open by a scene change must not keep the next scene's clock stopped.
    if (ispaused && engine::Engine::exists()) engine::Engine::current().setTimeScale(1);
    ispaused = false;
    if (Instance.get() == this) Instance.reset();
}

void SurveyManager::SubscribeToSurveyEvents() {
    // A filled list means the handlers are in place, so a second call adds nothing and no event is
    // handled twice.
    if (!unsubscribers_.empty()) return;
    auto& sdk = surveys();
    engine::Ref<SurveyManager> self(this);
    // Passes on whatever arguments an event carries, so handlers that take a SurveyInfo and
    // handlers that take nothing share this helper.
    auto add = [&](auto& event, auto member) {
        const int id = event.addListener([self, member](const auto&... args) {
            if (auto* m = self.get()) (m->*member)(args...);
        });
        auto* ev = &event;
        unsubscribers_.push_back([ev, id] { ev->removeListener(id); });
    };
    add(sdk.onSurveyCompleted, &SurveyManager::SurveyCompleted);
    add(sdk.onSurveyOpened, &SurveyManager::SurveyOpened);
    add(sdk.onSurveyClosed, &SurveyManager::SurveyClosed);
    add(sdk.onSurveyReceived, &SurveyManager::SurveyReceived);
    add(sdk.onSurveyNotAvailable, &SurveyManager::SurveyNotAvailable);
    add(sdk.onUserNotEligible, &SurveyManager::UserNotEligible);
    add(sdk.onUserRejectedSurvey, &SurveyManager::UserRejectedSurvey);
}

void SurveyManager::UnsubscribeFromSurveyEvents() {
    for (auto& undo : unsubscribers_) undo();
    unsubscribers_.clear();
}

void SurveyManager::loadSurvey() {
    ++loadSurveyCalls;
    // The key and two of the modes are set in awake, so that has to run first. The uid is read at
    // each call.
    const auto params = sdk::survey::InitParams::Builder(apiKey)
                            .offerwallMode(offerwallMode)
                            .releaseMode(releaseMode)
                            .rewardMode(rewardMode)
                            .requestUUID(Utils_::currentUid())
                            .build();
    surveys().init(params);
}

void SurveyManager::startSurvey() {
    if (surveys().isSurveyPresent()) surveys().show();
    // Runs whether or not a survey was there to show.
    if (auto* gc = GameController::Instance.get()) gc->checkSpins();
}

void SurveyManager::SurveyReceived(const sdk::survey::SurveyInfo& info) {
    auto* gc = GameController::Instance.get();
    if (gc) {
        // Kept on the main screen because the later log lines read the points from there.
        gc->surveyPoints = info.rewardValue;
        gc->surveySubclass = info.surveyClass;
    }
    if (auto* panel = MoreSpinPanel::Instance.get()) panel->checkSurvey();
    Utils_::updateLog("Survey Available : Reward Points : " + number(info.rewardValue) +
                      " Survey Class : " + info.surveyClass +
                      " Survey IR : " + number(info.surveyIR) +
                      " Survey LOI : " + number(info.surveyLOI) + " Ip : " + Utils_::ipAddress);
    surveyOnDevice = true;
    surveyCompl = false;
    surveyRejected = false;
}

void SurveyManager::SurveyOpened() {
    ispaused = true;
    const std::int64_t points =
        GameController::Instance ? GameController::Instance->surveyPoints : 0;
    Utils_::updateLog("Survey Opened : Reward Points : " + number(points) +
                      " Ip : " + Utils_::ipAddress);
}

void SurveyManager::SurveyCompleted(const sdk::survey::SurveyInfo& info) {
    auto* gc = GameController::Instance.get();
    // The final reward replaces the offered one: offered 100 and completed with 80, the close pays
    // 80.
    if (gc) gc->surveyPoints = info.rewardValue;
    Utils_::surveyCompletedCount += 1;
    Utils_::surveyPointsEarned += info.rewardValue;
    Utils_::surveyCPA += info.surveyCPA;
    Utils_::updateSurveyCount(Utils_::currentUid(), Utils_::surveyCompletedCount);
    surveyOnDevice = false;
    surveyCompl = true;
    surveyRejected = false;
}

void SurveyManager::SurveyClosed() {
    auto* gc = GameController::Instance.get();
    if (gc) gc->checkSpins();
    // Credited once: the flag goes down with the credit, so a second close pays nothing.
    if (surveyCompl && gc) {
        surveyCompl = false;
        gc->onSurveyCompleted(gc->surveyPoints);
    }
    ispaused = false;
    // Restarts the clock at once, without waiting for the next update.
    engine::Engine::current().setTimeScale(1);
    invoke("logClosed", 1);
}

void SurveyManager::logClosed() {
    // Reads the points when it runs, a second after the close, and logs 0 if the main screen is
    // gone by then.
    const std::int64_t points =
        GameController::Instance ? GameController::Instance->surveyPoints : 0;
    Utils_::updateLog("Survey Closed : Reward Points : " + number(points) +
                      " Ip : " + Utils_::ipAddress);
}

void SurveyManager::SurveyNotAvailable() {
    // Cleared before checkSurvey, so a panel that reads these flags finds no survey left.
    surveyOnDevice = surveyCompl = surveyRejected = false;
    const std::int64_t points =
        GameController::Instance ? GameController::Instance->surveyPoints : 0;
    Utils_::updateLog("Survey Not Available : Reward Points : " + number(points) +
                      " Ip : " + Utils_::ipAddress);
    if (auto* panel = MoreSpinPanel::Instance.get()) panel->checkSurvey();
}

void SurveyManager::UserNotEligible() {
    surveyOnDevice = surveyCompl = surveyRejected = false;
    userNotEligibleChk = true;
    Utils_::updateLog("Survey_User_Not_Eligible : Reward Points : " +
                      number(Utils_::screenoutPoints) + " Ip : " + Utils_::ipAddress);
    // A screen-out pays only a positive amount: with 5 the count rises by one and onScreenOut gets
    // 5, with 0 just the log line is written.
    if (Utils_::screenoutPoints > 0) {
        Utils_::screenoutCount += 1;
        if (auto* gc = GameController::Instance.get()) gc->onScreenOut(Utils_::screenoutPoints);
    }
}

// Changes only the state; nothing is logged or paid.
void SurveyManager::UserRejectedSurvey() {
    surveyOnDevice = false;
    surveyCompl = false;
    surveyRejected = true;
}

}  // namespace tarvolo
