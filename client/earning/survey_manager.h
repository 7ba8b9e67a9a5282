#pragma once
// SurveyManager: drives the survey SDK for the main screen. It initialises the
// SDK for the signed-in player, records which survey is on offer and what it
// pays, stops game time while a survey is open, credits a completed survey's
// points when it closes, pays the screen-out amount to a player who turns out
// not to be eligible, and writes an activity-log line for every survey event.
#include <string>
#include <vector>

#include "engine/core/component.h"
#include "engine/core/object.h"
#include "sdk/survey/survey_sdk.h"

namespace tarvolo {

class SurveyManager : public engine::Cloneable<SurveyManager> {
  public:
    static inline engine::Ref<SurveyManager> Instance;

    std::string apiKey;
    bool releaseMode = true;
    bool rewardMode = true;
    bool offerwallMode = false;

    static inline bool surveyOnDevice = false;
    static inline bool surveyCompl = false;
    static inline bool surveyRejected = false;
    static inline bool ispaused = false;
    static inline bool userNotEligibleChk = false;

    SurveyManager();
    void awake() override;
    void start() override;
    void update() override;
    void onDisable() override;
    void onDestroy() override;

    // Initialises the SDK for the current player.
    void loadSurvey();
    // The more-spins panel's survey button.
    void startSurvey();
    void SubscribeToSurveyEvents();
    void UnsubscribeFromSurveyEvents();

    void SurveyCompleted(const sdk::survey::SurveyInfo& info);
    void SurveyOpened();
    void SurveyClosed();
    void SurveyReceived(const sdk::survey::SurveyInfo& info);
    void SurveyNotAvailable();
    void UserNotEligible();
    void UserRejectedSurvey();

    static bool isSurveyCompleted() { return surveyCompl; }
    static bool isSurveyReceived() { return surveyOnDevice; }
    static bool isSurveyRejected() { return surveyRejected; }
    static void resetStatus() { surveyOnDevice = surveyCompl = surveyRejected = false; }

    // How many times loadSurvey ran (tests read it).
    int loadSurveyCalls = 0;

  private:
    void logClosed();
    std::vector<std::function<void()>> unsubscribers_;
};

}  // namespace tarvolo
