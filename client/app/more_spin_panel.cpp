/*
 * Shows what the player can do for more spins or points, and starts the video. Each time the panel
 * is enabled it asks the ad and survey SDKs what is ready and sets the buttons and texts to match,
 * so no offer is stored here. Survey points and tag come from GameController, ad units and the
 * loading status from MaxAdsManager. A tap on the video button covers the screen, shows an ad and
 * starts the controller's time limit.
 */
#include "app/more_spin_panel.h"

#include "app/game_controller.h"
#include "backend/utils.h"
#include "earning/max_ads_manager.h"
#include "earning/survey_manager.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "sdk/ads/max_sdk.h"
#include "sdk/survey/survey_sdk.h"

namespace tarvolo {
namespace {

void setButton(const engine::Ref<engine::Button>& button, bool on) {
    if (auto* b = button.get()) b->setInteractable(on);
}
void setLabel(const engine::Ref<engine::Text>& label, const std::string& text) {
    if (auto* l = label.get()) l->text = text;
}

}  // namespace

void MoreSpinPanel::onEnable() {
    Instance = engine::Ref<MoreSpinPanel>(this);
    if (onShown) onShown();
    checkSurvey();
    checkVideoAd();
    // Asks for a new survey only when none is at hand and the setting allows it.
    if (!sdk::survey::SurveySdk::get().isSurveyPresent() && Utils_::isReloadSurveyEnabled)
        if (auto* surveys = SurveyManager::Instance.get()) surveys->loadSurvey();
}

void MoreSpinPanel::onDestroy() {
    // A newer panel may already have taken Instance; only its own entry is cleared.
    if (Instance.get() == this) Instance.reset();
}

void MoreSpinPanel::checkSurvey() {
    auto* gc = GameController::Instance.get();
    const bool present = sdk::survey::SurveySdk::get().isSurveyPresent();
    const std::int64_t points = gc ? gc->surveyPoints : 0;
    // Zero points are accepted only with the demo tag. A missing controller counts as 0 points and
    // so ends in "No Survey available".
    if (present && points > 0) {
        setButton(surveyBtn, true);
        setLabel(surveyDes, "Complete Survey Earn " + std::to_string(points) + " Points");
    } else if (present && points == 0 && gc && gc->surveySubclass == Utils_::demoSurveyTag) {
        setButton(surveyBtn, true);
        setLabel(surveyDes, "Complete the Short Survey to Unlock Surveys!");
    } else {
        setButton(surveyBtn, false);
        setLabel(surveyDes, "No Survey available");
    }
}

void MoreSpinPanel::checkVideoAd() {
    auto& ads = sdk::ads::MaxSdk::get();
    auto* manager = MaxAdsManager::Instance.get();
    const bool rewarded = manager && ads.isRewardedAdReady(manager->adUnitId);
    const bool interstitial = manager && ads.isInterstitialReady(manager->interstitialAdUnitId);
    if (rewarded || interstitial) {
        setButton(videoAdBtn, true);
        setLabel(videoAdDes, "Watch video get more Spins");
        return;
    }
    setButton(videoAdBtn, false);
    if (Utils_::isAdDisplayAlready)
        setLabel(videoAdDes, "No Video Available, Try again later.");
    else
        setLabel(videoAdDes, manager ? manager->videoStatus : std::string());
}

void MoreSpinPanel::onVideoBtn() {
    Utils_::isAdDisplayAlready = true;
    auto* gc = GameController::Instance.get();
    auto* manager = MaxAdsManager::Instance.get();
    auto& ads = sdk::ads::MaxSdk::get();
    auto cover = [gc] {
        if (gc)
            if (auto* panel = gc->LoadingPanel.get()) panel->setActive(true);
    };
    // A rewarded ad is preferred; the interstitial is shown only when none is ready.
    if (manager && ads.isRewardedAdReady(manager->adUnitId)) {
        cover();
        MaxAdsManager::isRewarded = false;  // this video earns its own reward
        ads.showRewardedAd(manager->adUnitId);
    } else if (manager && ads.isInterstitialReady(manager->interstitialAdUnitId)) {
        cover();
        ads.showInterstitial(manager->interstitialAdUnitId);
    }
    if (gc) gc->startVideoAdLoadTimeOut();
    // isAdDisplayAlready is now true, so with no further ad ready the text changes to "No Video
    // Available, Try again later."
    checkVideoAd();
}

}  // namespace tarvolo
