#pragma once
// The ad-mediation SDK stand-in: rewarded, interstitial and banner units with
// load / ready / show and the mediation events, served by a simulated ad
// network. The network's fill rate, load latency, revenue per impression,
// video length and network names come from AdSimulation; tests inject load
// and display failures. Every draw comes from the engine's "ads" random
// stream, so a seed replays a session. Timing runs on unscaled time (an ad
// plays on regardless of the game's time scale); events are raised on the
// main thread from the frame loop.
//
// In the window a video is a full-screen overlay ("AdOverlay") with a
// countdown and a close button ("AdOverlay/CloseButton"): closing a rewarded
// video before its end raises no reward event. When a video has played to its
// end it closes itself after a short end card. The banner ("BannerAd") sits at
// the bottom centre of the screen.
//
//   auto& ads = sdk::ads::MaxSdk::get();
//   ads.OnSdkInitializedEvent.addListener([&] { ads.loadRewardedAd(unit); });
//   ads.initializeSdk();
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/core/engine.h"
#include "engine/core/object.h"
#include "engine/ui/event.h"
#include "engine/ui/ui.h"

namespace sdk::ads {

enum class AdFormat { Rewarded, Interstitial, Banner };

// What the mediation reports about the ad that served an event.
struct AdInfo {
    std::string AdUnitIdentifier;
    std::string AdFormat;  // "REWARDED", "INTER", "BANNER"
    std::string NetworkName;
    std::string Placement;
    double Revenue = 0;  // of one impression, in dollars
};

struct ErrorInfo {
    int Code = 0;
    std::string Message;
};

struct Reward {
    std::string Label = "Spins";
    int Amount = 1;
};

enum class BannerPosition { TopCenter, BottomCenter };

struct AdSimulation {
    double fillRate = 0.9;  // chance that a load fills
    double loadSecondsMin = 0.5, loadSecondsMax = 2.0;
    double rewardedSeconds = 15;       // length of a rewarded video
    double interstitialSeconds = 8;    // length of an interstitial
    double interstitialSkipAfter = 5;  // an interstitial's close button appears after this
    double endCardSeconds = 2;         // a finished video closes itself after this
    double displaySeconds = 0.1;       // from a show to the video displayed (its creative loads)
    double rewardedRevenue = 0.012, interstitialRevenue = 0.006, bannerRevenue = 0.0005;
    double bannerRefreshSeconds = 30;  // a shown banner pays again after this
    std::vector<std::string> networkNames = {"AppLovin", "Unity Ads", "Vungle"};
};

struct FullscreenEvents {
    engine::Event<std::string, AdInfo> OnAdLoadedEvent;
    engine::Event<std::string, ErrorInfo> OnAdLoadFailedEvent;
    engine::Event<std::string, AdInfo> OnAdDisplayedEvent;
    engine::Event<std::string, ErrorInfo, AdInfo> OnAdDisplayFailedEvent;
    engine::Event<std::string, AdInfo> OnAdClickedEvent;
    engine::Event<std::string, AdInfo> OnAdHiddenEvent;
    engine::Event<std::string, AdInfo> OnAdRevenuePaidEvent;
    engine::Event<std::string, Reward, AdInfo> OnAdReceivedRewardEvent;  // rewarded units only
};

struct BannerEvents {
    engine::Event<std::string, AdInfo> OnAdLoadedEvent;
    engine::Event<std::string, ErrorInfo> OnAdLoadFailedEvent;
    engine::Event<std::string, AdInfo> OnAdClickedEvent;
    engine::Event<std::string, AdInfo> OnAdRevenuePaidEvent;
    engine::Event<std::string, AdInfo> OnAdExpandedEvent;
    engine::Event<std::string, AdInfo> OnAdCollapsedEvent;
};

class MaxSdk : public engine::FrameSystem {
  public:
    explicit MaxSdk(engine::Engine& engine);
    ~MaxSdk() override;
    MaxSdk(const MaxSdk&) = delete;
    MaxSdk& operator=(const MaxSdk&) = delete;

    // The current engine's SDK.
    static MaxSdk& get();

    // The simulated network's behaviour (applies to loads started afterwards).
    void configure(AdSimulation simulation) {
        simulation_ = std::move(simulation);
        configured_ = true;
    }
    const AdSimulation& simulation() const { return simulation_; }
    // Whether configure() ran (the game applies its settings only to an unconfigured SDK).
    bool configured() const { return configured_; }
    // The next `count` loads of that format fail, whatever the fill rate.
    void failNextLoads(AdFormat format, int count);
    // The next `count` shows of that format fail to display.
    void failNextShows(AdFormat format, int count);

    // Starts the SDK; OnSdkInitializedEvent follows in a later frame.
    void initializeSdk();
    bool isInitialized() const { return initialized_; }
    engine::Event<> OnSdkInitializedEvent;

    FullscreenEvents Rewarded;
    FullscreenEvents Interstitial;
    BannerEvents Banner;

    void loadRewardedAd(const std::string& adUnitId);
    bool isRewardedAdReady(const std::string& adUnitId) const;
    void showRewardedAd(const std::string& adUnitId, const std::string& placement = "");
    void loadInterstitial(const std::string& adUnitId);
    bool isInterstitialReady(const std::string& adUnitId) const;
    void showInterstitial(const std::string& adUnitId, const std::string& placement = "");

    // Creates (or creates again) the banner of a unit and starts loading it.
    void createBanner(const std::string& adUnitId, BannerPosition position);
    void setBannerWidth(const std::string& adUnitId, float width);
    void setBannerBackgroundColor(const std::string& adUnitId, engine::Color color);
    void showBanner(const std::string& adUnitId);
    void hideBanner(const std::string& adUnitId);
    bool isBannerShown(const std::string& adUnitId) const;

    // The video on screen: its unit ("" when none), seconds left, and the close
    // button's action (what a tap on "AdOverlay/CloseButton" does).
    std::string showingUnit() const;
    double secondsLeft() const;
    void closeShownAd();

    // Loads and shows started so far, per format (tests and benchmarks read them).
    int loadCount(AdFormat format) const;

    void tick(engine::FramePhase phase) override;

  private:
    struct Unit;
    Unit& unit(const std::string& id, AdFormat format);
    const Unit* findUnit(const std::string& id) const;
    void load(Unit& u);
    void show(Unit& u, const std::string& placement);
    void finishShow(Unit& u);
    void after(double seconds, std::function<void()> fn);
    double now() const;
    FullscreenEvents& eventsOf(AdFormat format);
    void buildOverlay(Unit& u);
    void buildBanner(Unit& u);
    void refreshOverlay(Unit& u);

    engine::Engine& engine_;
    AdSimulation simulation_;
    bool configured_ = false;
    bool initialized_ = false;
    bool initializing_ = false;
    std::map<std::string, std::unique_ptr<Unit>> units_;
    std::map<AdFormat, int> loadFailures_, showFailures_, loads_;
    struct Timer {
        double due;
        std::function<void()> fn;
    };
    std::vector<Timer> timers_;
};

}  // namespace sdk::ads
