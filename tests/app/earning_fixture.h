// The main screen with the simulated ad network and survey panel tuned for
// tests: every load fills after one second, videos last 15 s (interstitials
// 8 s), surveys pay 150 points and never screen out unless a test says so.
#pragma once
#include "app/game_controller.h"
#include "app/more_spin_panel.h"
#include "app_fixture.h"
#include "earning/max_ads_manager.h"
#include "earning/survey_manager.h"
#include "sdk/ads/max_sdk.h"
#include "sdk/analytics/analytics.h"
#include "sdk/survey/survey_sdk.h"
#include "wallet/side_menu_controller.h"

namespace tarvolo::testing {

class EarningTest : public AppTest {
  protected:
    sdk::ads::AdSimulation adSim;
    sdk::survey::SurveySimulation surveySim;

    EarningTest() {
        adSim.fillRate = 1;
        adSim.loadSecondsMin = adSim.loadSecondsMax = 1;
        adSim.rewardedSeconds = 15;
        adSim.interstitialSeconds = 8;
        adSim.endCardSeconds = 2;
        adSim.networkNames = {"TestNet"};
        ads().configure(adSim);
        surveySim.demographicClass = Utils_::demoSurveyTag;
        surveySim.loadSeconds = 1;
        surveySim.screenoutChance = 0;
        surveySim.rewardMin = surveySim.rewardMax = 150;
        surveySim.questions = 3;
        surveys().configure(surveySim);
    }

    static sdk::ads::MaxSdk& ads() { return sdk::ads::MaxSdk::get(); }
    static sdk::survey::SurveySdk& surveys() { return sdk::survey::SurveySdk::get(); }
    static GameController& gc() { return *GameController::Instance; }
    static MaxAdsManager& manager() { return *MaxAdsManager::Instance; }
    static double points() { return SideMenuController::Instance->points; }

    // Signs in, enters the main screen and waits until a rewarded video is ready.
    void enterWithVideoReady() {
        seedController();
        enterMainScreen();
        ASSERT_TRUE(waitFor([&] { return ads().isRewardedAdReady(manager().adUnitId); }))
            << lastLines();
    }
    // Signs in, enters the main screen and waits until `ready` holds.
    void enterWithVideoReadyOr(const std::function<bool()>& ready) {
        seedController();
        enterMainScreen();
        ASSERT_TRUE(waitFor(ready)) << lastLines();
    }
    void openPanel() {
        object(mainpaths::moreSpinPanel).setActive(true);
        eng.step();
    }
    // Watches the video on screen to its end; it then closes itself.
    void watchToEnd(double length = 15) {
        eng.advance(length + adSim.endCardSeconds + 0.2);
        ASSERT_EQ(ads().showingUnit(), "");
    }
    boost::json::value record() { return read("Users/" + uid()); }
    // A number of the player record (-1 when the key is absent).
    double stored(std::string_view key) {
        auto r = record();
        const auto* v = r.is_object() ? r.as_object().if_contains(key) : nullptr;
        return v && v->is_number() ? v->to_number<double>() : -1;
    }
    long long countLogged(std::string_view prefix) {
        long long n = 0;
        for (auto& t : activityTexts())
            if (t.rfind(prefix, 0) == 0) ++n;
        return n;
    }
};

}  // namespace tarvolo::testing
