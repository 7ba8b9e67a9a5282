/*
 * Turns the ad SDK's events into loads, retries, spin grants and revenue totals for the main
 * screen. loadAds registers one listener for the initialised event and starts the SDK; when that
 * event fires, the three Initialize methods subscribe the handlers below and request the first
 * ads. From then on events drive the work: a failed video load schedules the next by name through
 * invoke, and a video that closes with its reward earned goes through grantSpins. The ad unit ids
 * are read in awake, so it has to run before any load. onDestroy takes the listeners off the SDK
 * again.
 */
#include "earning/max_ads_manager.h"

#include <algorithm>
#include <cmath>

#include "app/game_controller.h"
#include "app/more_spin_panel.h"
#include "app/random_stream.h"
#include "backend/app_settings.h"
#include "backend/utils.h"
#include "earning/simulation_settings.h"
#include "engine/core/game_object.h"
#include "engine/core/log.h"
#include "engine/device/culture.h"

namespace tarvolo {
namespace {

// Status text that start, loadAds and both hidden handlers put back, since at each of those points
// a new video still has to load.
constexpr const char* kLoadingVideo = "Loading Video...";

// Fetched anew on each call, so revenue in the log follows the culture in force at that moment.
const engine::Culture& culture() { return engine::Culture::current(); }

}  // namespace

MaxAdsManager::MaxAdsManager() { registerMethods(); }

// These names are the ones invoke gets as text for delayed calls. Renaming one means changing the
// string in both places, and the compiler does not check that they match.
void MaxAdsManager::registerMethods() {
    registerMethod("LoadRewardedAd", &MaxAdsManager::LoadRewardedAd);
    registerMethod("LoadInterstitial", &MaxAdsManager::LoadInterstitial);
    registerMethod("checkBanner", &MaxAdsManager::checkBanner);
}

sdk::ads::MaxSdk& MaxAdsManager::ads() { return sdk::ads::MaxSdk::get(); }

void MaxAdsManager::awake() {
    Instance = engine::Ref<MaxAdsManager>(this);
    const auto& s = AppSettings::current();
    adUnitId = s.get("adUnitId");
    interstitialAdUnitId = s.get("interstitialAdUnitId");
    bannerAdUnitId = s.get("bannerAdUnitId");
    // Configured once: a later manager finds the shared SDK already set up and leaves its
    // simulation alone.
    if (!ads().configured()) ads().configure(adSimulationFromSettings());
}

// Takes Instance again, so if another manager's awake ran in between, the one that starts last
// holds it.
void MaxAdsManager::start() {
    Instance = engine::Ref<MaxAdsManager>(this);
    videoStatus = kLoadingVideo;
}

void MaxAdsManager::onDestroy() {
    unsubscribeAll();
    // Another manager may have claimed Instance already; clearing it without this comparison would
    // leave that one unreachable.
    if (Instance.get() == this) Instance.reset();
}

// For teardown only: initListener_ and the three subscribed flags stay set, so after this the
// Initialize methods would not add their listeners again.
void MaxAdsManager::unsubscribeAll() {
    for (auto& undo : unsubscribers_) undo();
    unsubscribers_.clear();
}

// Doubles with each failure up to a cap: 1 attempt gives 2 s, 3 give 8 s, 6 or more give 64 s. A
// zero or negative count is treated as 0 and gives 1 s.
double MaxAdsManager::retryDelay(std::int32_t attempts) {
    return std::pow(2.0, std::min(6, std::max(0, attempts)));
}

void MaxAdsManager::loadAds() {
    ++loadAdsCalls;
    auto& sdk = ads();
    // Zero means no listener yet. Repeated calls keep the one listener, while initializeSdk below
    // still runs each time.
    if (initListener_ == 0) {
        engine::Ref<MaxAdsManager> self(this);
        initListener_ = sdk.OnSdkInitializedEvent.addListener([self] {
            auto* m = self.get();
            if (!m) return;
            m->InitializeRewardedAds();
            m->InitializeInterstitialAds();
            m->InitializeBannerAds();
        });
        // Copied to a local so that the undo closure carries the id itself and does not depend on
        // this manager.
        const int id = initListener_;
        unsubscribers_.push_back([&sdk, id] { sdk.OnSdkInitializedEvent.removeListener(id); });
    }
    // Comes after the listener is in place, so an initialised event raised during this call is not
    // missed.
    sdk.initializeSdk();
    videoStatus = kLoadingVideo;
}

// Adds a listener that calls a member while this manager lives, and remembers how to remove it.
#define TARVOLO_LISTEN(event, member)                                    \
    do {                                                                 \
        engine::Ref<MaxAdsManager> self(this);                           \
        const int id = (event).addListener([self](const auto&... args) { \
            if (auto* m = self.get()) m->member(args...);                \
        });                                                              \
        auto* ev = &(event);                                             \
        unsubscribers_.push_back([ev, id] { ev->removeListener(id); });  \
    } while (false)

void MaxAdsManager::InitializeRewardedAds() {
    // If this method runs again, the flag keeps each handler registered a single time. A second
    // set would add every rewarded payment to totalRevenue twice.
    if (!rewardedSubscribed_) {
        rewardedSubscribed_ = true;
        auto& e = ads().Rewarded;
        TARVOLO_LISTEN(e.OnAdLoadedEvent, OnRewardedAdLoadedEvent);
        TARVOLO_LISTEN(e.OnAdLoadFailedEvent, OnRewardedAdLoadFailedEvent);
        TARVOLO_LISTEN(e.OnAdDisplayedEvent, OnRewardedAdDisplayedEvent);
        TARVOLO_LISTEN(e.OnAdClickedEvent, OnRewardedAdClickedEvent);
        TARVOLO_LISTEN(e.OnAdRevenuePaidEvent, OnRewardedAdRevenuePaidEvent);
        TARVOLO_LISTEN(e.OnAdHiddenEvent, OnRewardedAdHiddenEvent);
        TARVOLO_LISTEN(e.OnAdDisplayFailedEvent, OnRewardedAdFailedToDisplayEvent);
        TARVOLO_LISTEN(e.OnAdReceivedRewardEvent, OnRewardedAdReceivedRewardEvent);
    }
    // Outside the flag check, so a repeated initialisation still requests a video.
    LoadRewardedAd();
}

void MaxAdsManager::LoadRewardedAd() { ads().loadRewardedAd(adUnitId); }

void MaxAdsManager::InitializeInterstitialAds() {
    // The same guard as for rewarded videos; without it a second registration would run
    // OnInterstitialHiddenEvent twice per close and grant spins twice.
    if (!interstitialSubscribed_) {
        interstitialSubscribed_ = true;
        auto& e = ads().Interstitial;
        TARVOLO_LISTEN(e.OnAdLoadedEvent, OnInterstitialLoadedEvent);
        TARVOLO_LISTEN(e.OnAdLoadFailedEvent, OnInterstitialLoadFailedEvent);
        TARVOLO_LISTEN(e.OnAdDisplayedEvent, OnInterstitialDisplayedEvent);
        TARVOLO_LISTEN(e.OnAdClickedEvent, OnInterstitialClickedEvent);
        TARVOLO_LISTEN(e.OnAdHiddenEvent, OnInterstitialHiddenEvent);
        TARVOLO_LISTEN(e.OnAdDisplayFailedEvent, OnInterstitialAdFailedToDisplayEvent);
        TARVOLO_LISTEN(e.OnAdRevenuePaidEvent, OnInterstitialAdRevenuePaidEvent);
    }
    LoadInterstitial();
}

void MaxAdsManager::LoadInterstitial() { ads().loadInterstitial(interstitialAdUnitId); }

// Also the way back after trouble: checkBanner and a failed banner load both return here.
// createBanner runs on each call, while the width, the transparent background and the listeners
// are set just the first time.
void MaxAdsManager::InitializeBannerAds() {
    auto& sdk = ads();
    sdk.createBanner(bannerAdUnitId, sdk::ads::BannerPosition::BottomCenter);
    if (bannerSubscribed_) return;
    bannerSubscribed_ = true;
    sdk.setBannerWidth(bannerAdUnitId, 320);
    sdk.setBannerBackgroundColor(bannerAdUnitId, engine::Color{0, 0, 0, 0});
    auto& e = sdk.Banner;
    TARVOLO_LISTEN(e.OnAdLoadedEvent, OnBannerAdLoadedEvent);
    TARVOLO_LISTEN(e.OnAdLoadFailedEvent, OnBannerAdLoadFailedEvent);
    TARVOLO_LISTEN(e.OnAdClickedEvent, OnBannerAdClickedEvent);
    TARVOLO_LISTEN(e.OnAdRevenuePaidEvent, OnBannerAdRevenuePaidEvent);
    TARVOLO_LISTEN(e.OnAdExpandedEvent, OnBannerAdExpandedEvent);
    TARVOLO_LISTEN(e.OnAdCollapsedEvent, OnBannerAdCollapsedEvent);
}

#undef TARVOLO_LISTEN

// isBannerShowing turns true on a paid impression, not on a load, so a banner that has loaded but
// not yet paid counts as absent here and is created again.
void MaxAdsManager::checkBanner() {
    if (!isBannerShowing) InitializeBannerAds();
}

// Has an open spin panel look at video availability again once an ad has loaded. With no main
// screen, or with the panel closed, it does nothing.
void MaxAdsManager::refreshOpenPanel() {
    auto* gc = GameController::Instance.get();
    if (!gc) return;
    auto* panel = gc->moreSpinPanel.get();
    if (!panel || !panel->activeInHierarchy()) return;
    if (auto* more = MoreSpinPanel::Instance.get()) more->checkVideoAd();
}

// ---- rewarded

void MaxAdsManager::OnRewardedAdLoadedEvent(const std::string&, const sdk::ads::AdInfo&) {
    // Success ends the run of failures, so the next failure starts again at 2 s.
    retryAttemptRewarded = 0;
    refreshOpenPanel();
}

void MaxAdsManager::OnRewardedAdLoadFailedEvent(const std::string&, const sdk::ads::ErrorInfo&) {
    // Counted before the delay is worked out: the first failure passes 1 and waits 2 s, the second
    // passes 2 and waits 4 s.
    retryAttemptRewarded += 1;
    invoke("LoadRewardedAd", retryDelay(retryAttemptRewarded));
}

void MaxAdsManager::OnRewardedAdDisplayedEvent(const std::string&, const sdk::ads::AdInfo&) {
    if (auto* gc = GameController::Instance.get())
        if (auto* panel = gc->LoadingPanel.get()) panel->setActive(false);
}

void MaxAdsManager::OnRewardedAdFailedToDisplayEvent(const std::string&, const sdk::ads::ErrorInfo&,
                                                     const sdk::ads::AdInfo&) {
    // The displayed event normally hides this panel; when the display fails it has to go here, or
    // it would stay up.
    if (auto* gc = GameController::Instance.get())
        if (auto* panel = gc->LoadingPanel.get()) panel->setActive(false);
    LoadRewardedAd();
    // Makes OnRewardedAdHiddenEvent pay nothing if a hidden event follows this failure.
    rewardAdFailedToDisplay = true;
}

void MaxAdsManager::OnRewardedAdClickedEvent(const std::string&, const sdk::ads::AdInfo&) {}

void MaxAdsManager::OnRewardedAdHiddenEvent(const std::string&, const sdk::ads::AdInfo& info) {
    // The reward event has to arrive before the hidden one: reward then hidden grants spins,
    // hidden alone grants none.
    if (!rewardAdFailedToDisplay && isRewarded) {
        grantSpins("reward_video_done", info);
        isRewarded = false;
    }
    // A closed video is used up: load the next one whether or not this one paid,
    // or the rewarded kind would never be offered again in this run.
    LoadRewardedAd();
    // Reset after the check above, so a failed display affects a single close and the next video
    // can pay.
    rewardAdFailedToDisplay = false;
    videoStatus = kLoadingVideo;
}

void MaxAdsManager::OnRewardedAdReceivedRewardEvent(const std::string&, const sdk::ads::Reward&,
                                                    const sdk::ads::AdInfo&) {
    // Only a note that a reward is due; the spins wait until the video closes.
    isRewarded = true;
}

void MaxAdsManager::OnRewardedAdRevenuePaidEvent(const std::string&, const sdk::ads::AdInfo& info) {
    Utils_::updateLog("Reward revenue Paid : " + culture().toText(info.Revenue));
    // Counted per paid impression and apart from the spins, so a payment reported for a video that
    // earned no reward is still added.
    Utils_::totalRevenue += info.Revenue;
}

// ---- interstitial

void MaxAdsManager::OnInterstitialLoadedEvent(const std::string&, const sdk::ads::AdInfo&) {
    retryAttemptInterstitial = 0;
    refreshOpenPanel();
}

void MaxAdsManager::OnInterstitialLoadFailedEvent(const std::string&, const sdk::ads::ErrorInfo&) {
    // Kept apart from the rewarded count, so failures of one kind do not lengthen the other's
    // wait.
    retryAttemptInterstitial += 1;
    invoke("LoadInterstitial", retryDelay(retryAttemptInterstitial));
}

void MaxAdsManager::OnInterstitialDisplayedEvent(const std::string&, const sdk::ads::AdInfo&) {}

void MaxAdsManager::OnInterstitialAdFailedToDisplayEvent(const std::string&,
                                                         const sdk::ads::ErrorInfo&,
                                                         const sdk::ads::AdInfo&) {
    // The replacement is requested here, which is why OnInterstitialHiddenEvent skips its own load
    // when the flag is set.
    LoadInterstitial();
    interstitialAdFailedToDisplay = true;
}

void MaxAdsManager::OnInterstitialClickedEvent(const std::string&, const sdk::ads::AdInfo&) {}

void MaxAdsManager::OnInterstitialHiddenEvent(const std::string&, const sdk::ads::AdInfo& info) {
    // No reward event is involved: closing an interstitial that did not fail to display is enough
    // to earn spins.
    if (!interstitialAdFailedToDisplay) {
        grantSpins("video_interstitial_watched", info);
        LoadInterstitial();
    }
    interstitialAdFailedToDisplay = false;
    videoStatus = kLoadingVideo;
}

void MaxAdsManager::OnInterstitialAdRevenuePaidEvent(const std::string&,
                                                     const sdk::ads::AdInfo& info) {
    Utils_::updateLog("Interstitial revenue Paid : " + culture().toText(info.Revenue));
    Utils_::totalRevenue += info.Revenue;
}

// ---- banner

void MaxAdsManager::OnBannerAdLoadedEvent(const std::string&, const sdk::ads::AdInfo& info) {
    ads().showBanner(bannerAdUnitId);
    // Every load shows the banner, but only the first one, or the first after a failure, is
    // logged.
    if (!isBannerLoaded) Utils_::updateLog("Banner Ad Loaded : Network : " + info.NetworkName);
    isBannerLoaded = true;
}

void MaxAdsManager::OnBannerAdLoadFailedEvent(const std::string&, const sdk::ads::ErrorInfo&) {
    isBannerLoaded = false;
    InitializeBannerAds();
}

void MaxAdsManager::OnBannerAdClickedEvent(const std::string&, const sdk::ads::AdInfo&) {}

void MaxAdsManager::OnBannerAdRevenuePaidEvent(const std::string&, const sdk::ads::AdInfo& info) {
    // This is the sign of display that checkBanner relies on. Unlike the video handlers, this one
    // writes no log line.
    isBannerShowing = true;
    Utils_::totalRevenue += info.Revenue;
}

void MaxAdsManager::OnBannerAdExpandedEvent(const std::string&, const sdk::ads::AdInfo&) {}
void MaxAdsManager::OnBannerAdCollapsedEvent(const std::string&, const sdk::ads::AdInfo&) {}

void MaxAdsManager::onApplicationPause(bool paused) {
    if (!bannerSubscribed_) return;  // no banner before the SDK started
    if (paused) {
        ads().hideBanner(bannerAdUnitId);
        // After this, only an impression paid since the pause keeps checkBanner from creating the
        // banner anew.
        isBannerShowing = false;
    } else {
        ads().showBanner(bannerAdUnitId);
        // An impression paid 10 s after resuming leaves the check nothing to do; with none in 45 s
        // the banner is created again.
        invoke("checkBanner", 45);
    }
}

// ---- granting

void MaxAdsManager::grantSpins(const std::string& eventName, const sdk::ads::AdInfo& info) {
    auto* gc = GameController::Instance.get();
    // Leaves before any counter changes, so a video that granted nothing is not counted as
    // watched.
    if (!gc) {
        engine::logError("MaxAdsManager: a video closed with no main screen to grant its spins");
        return;
    }
    // Both ends are included, so the draw is 2 or 3. The spin count is set to it, not increased by
    // it.
    const std::int32_t s = randomStream("earning").rangeInclusive(2, 3);
    gc->spins = s;
    if (auto* label = gc->spinsNumTxt.get()) label->text = std::to_string(s);
    Utils_::totalImprCount += 1;
    Utils_::videoWatchedCount += 1;
    gc->onRewardedVideoCompleted(s);
    // Gets the counters after their increment, and reads gc->spins again so that a change made in
    // onRewardedVideoCompleted is included.
    Utils_::updateAfterVideo(gc->spins, Utils_::videoWatchedCount, Utils_::totalImprCount,
                             eventName, info.NetworkName)
        .then([](const engine::Task<void>& t) {
            // The spins are already granted by now; a failed update is logged and does not take
            // them back.
            if (t.isFaulted()) engine::logWarning("updateAfterVideo failed: " + t.error());
        });
}

}  // namespace tarvolo
