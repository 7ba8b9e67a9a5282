// GameController's earning side: the result of a closed video, the wait for a
// requested video, and the credit of survey points and screen-out payouts.
#include "app/game_controller.h"
#include "backend/utils.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/culture.h"
#include "wallet/side_menu_controller.h"

namespace tarvolo {
namespace {

void setShown(const engine::Ref<engine::GameObject>& object, bool shown) {
    if (auto* o = object.get()) o->setActive(shown);
}

void setLabel(const engine::Ref<engine::Text>& label, const std::string& text) {
    if (auto* l = label.get()) l->text = text;
}

const engine::Culture& culture() { return engine::Culture::current(); }

// Adds points to the side menu's balance (kept to two decimals) and shows it;
// returns the new balance, or nullopt when there is no side menu to hold it.
std::optional<double> creditPoints(double earnPoints) {
    auto* menu = SideMenuController::Instance.get();
    if (!menu) {
        engine::logError("no side menu to hold the points; " + culture().toText(earnPoints) +
                         " points not credited");
        return std::nullopt;
    }
    // Rounding the sum itself, not just its text, keeps binary fractions from piling up: 0.1 + 0.2
    // gives 0.30000000000000004 and is stored as 0.3.
    menu->points = engine::roundTo(menu->points + earnPoints, 2);
    menu->updatePointsUI();
    return menu->points;
}

}  // namespace

void GameController::onRewardedVideoCompleted(std::int32_t spinsVal) {
    setShown(LoadingPanel, false);
    setShown(earningDialog, true);
    setLabel(earningTxt, "You got " + std::to_string(spinsVal) + " Spins");
    checkSpins();
}

void GameController::showAdError() { setShown(adAlertDialog, true); }

void GameController::startVideoAdLoadTimeOut() {
    // An earlier wait is ended first; left running, it could run out while the next video loads
    // and close that video's panel early.
    stopVideoAdLoadTimeOut();
    adTimeOutCoroutine = startRoutine(AdLoadTimeOut(10));
}

// The loading panel doubles as the sign that a video is still awaited: onRewardedVideoCompleted
// hides it, so a wait that finds it hidden or gone ends with no alert and leaves isAdTimeOut as it
// was.
engine::Routine GameController::AdLoadTimeOut(float timeout) {
    co_await engine::WaitForSeconds{timeout};
    auto* panel = LoadingPanel.get();
    if (!panel || !panel->activeSelf()) co_return;
    panel->setActive(false);
    showAdError();
    checkSpins();
    isAdTimeOut = true;
}

void GameController::stopVideoAdLoadTimeOut() { stopRoutine(adTimeOutCoroutine); }

void GameController::onSurveyCompleted(std::int64_t earnPoints) {
    setShown(earningDialog, true);
    // Zero points read as an unlock only with the demo tag; any other survey worth zero is shown
    // as a plain amount.
    if (earnPoints == 0 && surveySubclass == Utils_::demoSurveyTag)
        setLabel(earningTxt, "You have unlocked more Surveys!");
    else
        setLabel(earningTxt, "You got " + culture().toText(earnPoints) + " Points");
    auto points = creditPoints(static_cast<double>(earnPoints));
    // What goes to the backend is the new balance, not the amount earned: 120 held plus 30 earned
    // sends 150. With no side menu there is no balance to send.
    if (points) Utils_::updatePoints(Utils_::currentUid(), *points);
}

void GameController::onSurveyCompleted(double earnPoints) {
    setShown(earningDialog, true);
    if (earnPoints == 0 && surveySubclass == Utils_::demoSurveyTag)
        setLabel(earningTxt, "You have unlocked more Surveys!");
    else
        setLabel(earningTxt, "You got " + culture().toText(earnPoints) + " Points");
    // The dialog has shown the amount as passed in; the rounding to two decimals touches just the
    // balance.
    auto points = creditPoints(earnPoints);
    if (points) Utils_::updatePoints(Utils_::currentUid(), *points);
}

void GameController::onScreenOut(std::int64_t earnPoints) {
    setShown(earningDialog, true);
    setLabel(earningTxt, "You got " + culture().toText(earnPoints) + " Points");
    auto points = creditPoints(static_cast<double>(earnPoints));
    if (!points) return;
    // The write finishes later, so the handler captures nothing and does not need this controller
    // to be alive by then.
    Utils_::updateScreenOuts(*points).then([](const engine::Task<void>& t) {
        if (t.isFaulted()) engine::logWarning("updateScreenOuts failed: " + t.error());
    });
}

}  // namespace tarvolo
