#pragma once
// GameController: the single controller of the main scene. It owns the token
// and spin balances as the screen shows them, runs the main scene's start-up,
// answers the spin button, credits wheel prizes with a count animation, keeps
// a few server settings current through database listeners, shows the
// player's name and picture, and reports the online state on pause and quit.
#include <cstdint>
#include <memory>
#include <string>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "engine/core/routine.h"
#include "engine/media/audio.h"
#include "engine/ui/ui.h"
#include "sdk/db/database_reference.h"

namespace tarvolo {

class Database;

class GameController : public engine::Cloneable<GameController> {
  public:
    static inline engine::Ref<GameController> Instance;

    // ---- state
    std::int64_t currentTokens = 0;
    std::int64_t tokenD = 0;
    std::int64_t tweenTokens = 0;
    std::int32_t spins = 0;
    std::int64_t surveyPoints = 0;
    std::string surveySubclass;
    std::int32_t videoOrReward = 0;
    bool isAdTimeOut = false;
    bool isNetworkErrorDialogEnabled = false;
    bool isOnlineErrorDialog = false;
    bool isIpRequestFailed = false;
    engine::RoutineHandle adTimeOutCoroutine;

    // ---- screen elements (set by the scene)
    engine::Ref<engine::Text> userName;
    engine::Ref<engine::RawImage> photoImg;
    engine::Ref<engine::Text> tokenTxt;
    engine::Ref<engine::Text> spinsNumTxt;
    engine::Ref<engine::GameObject> handIndicator;
    engine::Ref<engine::GameObject> moreSpins;
    engine::AudioClipPtr addTokenClip;
    engine::AudioClipPtr spinBtnClip;
    engine::Ref<engine::GameObject> earningDialog;
    engine::Ref<engine::Text> earningTxt;
    engine::Ref<engine::GameObject> loginErrorDialog;
    engine::Ref<engine::GameObject> LoadingPanel;
    engine::Ref<engine::GameObject> WaitPanel;
    engine::Ref<engine::GameObject> moreSpinPanel;
    engine::Ref<engine::Button> redeemBtn;
    engine::Ref<engine::GameObject> adAlertDialog;
    engine::Ref<engine::GameObject> networkErrorAlertDialog;
    engine::Ref<engine::Text> versionTxt;
    // Shown when the start-up load failed; its text says why, its button retries.
    engine::Ref<engine::GameObject> startupErrorDialog;
    engine::Ref<engine::Text> startupErrorTxt;
    engine::Ref<engine::Text> startupErrorTitle;
    engine::Ref<engine::Text> startupRetryCaption;

    // ---- lifecycle
    void start() override;
    void update() override;
    void onDestroy() override;
    void onApplicationPause(bool paused) override;
    void onApplicationQuit() override;

    // ---- balances
    // Credits a wheel prize: balance, record, sound and the count animation.
    void addTokens(std::int64_t rewardVal);
    // Counts the displayed figure down by an amount the redemption screen accepted.
    void minusTokens(std::int64_t amount);
    // Shows the more-spins offer when no spin is left.
    void checkSpins();
    // Shows the balances and lets the side menu refresh its points.
    void updateUiPTS();
    // The spin button.
    void onSpinButton();
    // The wheel drew `prize` for the spin just taken: records the spin's cost and prize.
    void onWheelSpinStarted(std::int64_t prize);

    // ---- profile and screen
    void updateMenu();
    engine::Routine DownloadPhoto(std::string MediaUrl);
    engine::Routine hideHandIndicator();
    void onExitBtn();
    // Runs the start-up load again after it failed (the error dialog's button).
    void onStartupRetryBtn();

    // ---- database listeners
    void HandleAccessToken(const sdk::db::ValueChangedEventArgs& args);
    void updateAvgCpm(const sdk::db::ValueChangedEventArgs& args);
    void updateBannerSwitch(const sdk::db::ValueChangedEventArgs& args);
    void updateFraudIpCheck(const sdk::db::ValueChangedEventArgs& args);
    void updateScreenOutPayout(const sdk::db::ValueChangedEventArgs& args);
    void updateAdPriority(const sdk::db::ValueChangedEventArgs& args);
    void updateTotalRevenue(const sdk::db::ValueChangedEventArgs& args);
    void updateTotalImpr(const sdk::db::ValueChangedEventArgs& args);

    // ---- network identity (the geo-IP lookup, run on this controller)
    engine::Routine GetIPRequest(std::string address);
    // Copies the members of a geo-IP reply into the network identity; returns the address.
    static std::string getIpFromJSON(const std::string& reply);
    // The fraud-IP switch's first database value has arrived (or its read failed).
    bool isFraudSwitchKnown = false;
    // The switch could not be read: the fraud check then runs as if it were on.
    bool isFraudSwitchUnreadable = false;

    // ---- earning: videos (client/app/game_controller_earning.cpp)
    // Shows the result of a closed video that granted spins.
    void onRewardedVideoCompleted(std::int32_t spinsVal);
    void showAdError();
    // Starts the 10-second wait for a requested video to appear.
    void startVideoAdLoadTimeOut();
    engine::Routine AdLoadTimeOut(float timeout);
    void stopVideoAdLoadTimeOut();

    // ---- earning: surveys
    // Credits a completed survey's points (or unlocks surveys after the demographic one).
    void onSurveyCompleted(std::int64_t earnPoints);
    void onSurveyCompleted(double earnPoints);
    // Credits a screen-out payout.
    void onScreenOut(std::int64_t earnPoints);

    // The start-up load's state, for the screen and tests.
    enum class LoadState { NotStarted, Running, Done, Failed };
    LoadState loadState() const { return loadState_; }

  private:
    void startLoad();
    void setSpinAndRedeemInteractable(bool on);
    void countTokens(std::int64_t from, std::int64_t to, std::function<void()> onCounted);
    std::shared_ptr<Database> database_;
    LoadState loadState_ = LoadState::NotStarted;
    bool wheelSpinUnsettled_ = false;  // a wheel spin is recorded and its prize not yet credited
};

}  // namespace tarvolo
