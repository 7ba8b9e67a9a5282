#pragma once
// MaxAdsManager: drives the ad-mediation SDK for the main screen. It starts
// the SDK once the network identity lookup (or the fraud check) lets the
// player through, keeps one rewarded video and one interstitial loaded
// (retrying after 2, 4, 8 ... 64 s), grants 2 or 3 spins when a video closes,
// adds up the revenue of every paid impression and keeps a banner at the
// bottom of the screen.
#include <cstdint>
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "sdk/ads/max_sdk.h"

namespace tarvolo {

class MaxAdsManager : public engine::Cloneable<MaxAdsManager> {
  public:
    static inline engine::Ref<MaxAdsManager> Instance;
    // A reward was reported for the video on screen; cleared when its spins are
    // granted and when a new rewarded video is shown, so each video earns its own.
    static inline bool isRewarded = false;

    std::string adUnitId;
    std::string interstitialAdUnitId;
    std::string bannerAdUnitId;
    std::string videoStatus;
    std::int32_t retryAttemptRewarded = 0;
    std::int32_t retryAttemptInterstitial = 0;
    bool rewardAdFailedToDisplay = false;
    bool interstitialAdFailedToDisplay = false;
    bool isBannerLoaded = false;
    bool isBannerShowing = false;

    MaxAdsManager();
    void awake() override;
    void start() override;
    void onDestroy() override;
    void onApplicationPause(bool paused) override;

    // Subscribes to the SDK's initialised event and starts the SDK.
    void loadAds();
    void InitializeRewardedAds();
    void LoadRewardedAd();
    void InitializeInterstitialAds();
    void LoadInterstitial();
    void InitializeBannerAds();
    void checkBanner();

    // The SDK's events.
    void OnRewardedAdLoadedEvent(const std::string& adUnit, const sdk::ads::AdInfo& info);
    void OnRewardedAdLoadFailedEvent(const std::string& adUnit, const sdk::ads::ErrorInfo& error);
    void OnRewardedAdDisplayedEvent(const std::string& adUnit, const sdk::ads::AdInfo& info);
    void OnRewardedAdFailedToDisplayEvent(const std::string& adUnit,
                                          const sdk::ads::ErrorInfo& error,
                                          const sdk::ads::AdInfo& info);
    void OnRewardedAdClickedEvent(const std::string& adUnit, const sdk::ads::AdInfo& info);
    void OnRewardedAdHiddenEvent(const std::string& adUnit, const sdk::ads::AdInfo& info);
    void OnRewardedAdReceivedRewardEvent(const std::string& adUnit, const sdk::ads::Reward& reward,
                                         const sdk::ads::AdInfo& info);
    void OnRewardedAdRevenuePaidEvent(const std::string& adUnit, const sdk::ads::AdInfo& info);
    void OnInterstitialLoadedEvent(const std::string& adUnit, const sdk::ads::AdInfo& info);
    void OnInterstitialLoadFailedEvent(const std::string& adUnit, const sdk::ads::ErrorInfo& error);
    void OnInterstitialDisplayedEvent(const std::string& adUnit, const sdk::ads::AdInfo& info);
    void OnInterstitialAdFailedToDisplayEvent(const std::string& adUnit,
                                              const sdk::ads::ErrorInfo& error,
                                              const sdk::ads::AdInfo& info);
    void OnInterstitialClickedEvent(const std::string& adUnit, const sdk::ads::AdInfo& info);
    void OnInterstitialHiddenEvent(const std::string& adUnit, const sdk::ads::AdInfo& info);
    void OnInterstitialAdRevenuePaidEvent(const std::string& adUnit, const sdk::ads::AdInfo& info);
    void OnBannerAdLoadedEvent(const std::string& adUnit, const sdk::ads::AdInfo& info);
    void OnBannerAdLoadFailedEvent(const std::string& adUnit, const sdk::ads::ErrorInfo& error);
    void OnBannerAdClickedEvent(const std::string& adUnit, const sdk::ads::AdInfo& info);
    void OnBannerAdRevenuePaidEvent(const std::string& adUnit, const sdk::ads::AdInfo& info);
    void OnBannerAdExpandedEvent(const std::string& adUnit, const sdk::ads::AdInfo& info);
    void OnBannerAdCollapsedEvent(const std::string& adUnit, const sdk::ads::AdInfo& info);

    // Seconds before the next load attempt after `attempts` consecutive failures.
    static double retryDelay(std::int32_t attempts);
    // How many times loadAds ran (the screen and tests read it).
    int loadAdsCalls = 0;

  private:
    void registerMethods();
    void grantSpins(const std::string& eventName, const sdk::ads::AdInfo& info);
    void refreshOpenPanel();
    void unsubscribeAll();
    sdk::ads::MaxSdk& ads();
    bool bannerSubscribed_ = false;
    bool rewardedSubscribed_ = false;
    bool interstitialSubscribed_ = false;
    int initListener_ = 0;
    // Removes each listener this manager added to the SDK (run when it goes away).
    std::vector<std::function<void()>> unsubscribers_;
};

}  // namespace tarvolo
