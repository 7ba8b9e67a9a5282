#pragma once
// The simulated ad network's and survey panel's behaviour from the game's
// settings (content/settings.toml, the profile's settings, TARVOLO_* variables).
#include "sdk/ads/max_sdk.h"
#include "sdk/survey/survey_sdk.h"

namespace tarvolo {

// Ad keys: adFillRate, adLoadSecondsMin, adLoadSecondsMax, adRewardedSeconds,
// adInterstitialSeconds, adDisplaySeconds (from a show to the video on screen),
// adRevenueRewarded, adRevenueInterstitial, adRevenueBanner, adNetworks (comma-separated). Absent
// or malformed keys keep the SDK's defaults.
sdk::ads::AdSimulation adSimulationFromSettings();
// Survey keys: surveyLoadSeconds, surveyScreenoutChance, surveyRewardMin, surveyRewardMax,
// surveyQuestions; the demographic class is demoSurveyTag.
sdk::survey::SurveySimulation surveySimulationFromSettings();

}  // namespace tarvolo
