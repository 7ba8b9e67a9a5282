/*
 * Builds the ad and survey simulation records from the game's settings. Each function starts from
 * a default record and lets readNumber overwrite one field per numeric key. The two managers call
 * these in awake, when their SDK is not configured yet.
 */
#include "earning/simulation_settings.h"

#include <charconv>
#include <sstream>

#include "backend/app_settings.h"
#include "engine/core/log.h"

namespace tarvolo {
namespace {

// Accepts only text that is a number from its first to its last character: "0.5" fits a
// floating-point target, while "0.5s" or " 0.5" is refused with a warning. An integer target
// refuses "1.5" too, because parsing stops at the point.
template <class T>
void readNumber(const AppSettings& s, const char* key, T& target) {
    const std::string text = s.get(key);
    if (text.empty()) return;
    T value{};
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size()) {
        engine::logWarning(std::string("settings: ") + key + " = \"" + text +
                           "\" is not a number; keeping " + std::to_string(target));
        return;
    }
    target = value;
}

}  // namespace

sdk::ads::AdSimulation adSimulationFromSettings() {
    const auto& s = AppSettings::current();
    sdk::ads::AdSimulation sim;
    readNumber(s, "adFillRate", sim.fillRate);
    readNumber(s, "adLoadSecondsMin", sim.loadSecondsMin);
    readNumber(s, "adLoadSecondsMax", sim.loadSecondsMax);
    readNumber(s, "adRewardedSeconds", sim.rewardedSeconds);
    readNumber(s, "adInterstitialSeconds", sim.interstitialSeconds);
    readNumber(s, "adDisplaySeconds", sim.displaySeconds);
    readNumber(s, "adRevenueRewarded", sim.rewardedRevenue);
    readNumber(s, "adRevenueInterstitial", sim.interstitialRevenue);
    readNumber(s, "adRevenueBanner", sim.bannerRevenue);
    if (const std::string names = s.get("adNetworks"); !names.empty()) {
        // A given list replaces the default names. Outer spaces are cut and blank entries dropped,
        // so "A, ,B C" gives "A" and "B C".
        sim.networkNames.clear();
        std::stringstream in(names);
        for (std::string name; std::getline(in, name, ',');) {
            const auto first = name.find_first_not_of(' ');
            const auto last = name.find_last_not_of(' ');
            if (first != std::string::npos)
                sim.networkNames.push_back(name.substr(first, last - first + 1));
        }
    }
    return sim;
}

sdk::survey::SurveySimulation surveySimulationFromSettings() {
    const auto& s = AppSettings::current();
    sdk::survey::SurveySimulation sim;
    // Assigned as it comes, without readNumber's check for empty text.
    sim.demographicClass = s.get("demoSurveyTag");
    readNumber(s, "surveyLoadSeconds", sim.loadSeconds);
    readNumber(s, "surveyScreenoutChance", sim.screenoutChance);
    readNumber(s, "surveyRewardMin", sim.rewardMin);
    readNumber(s, "surveyRewardMax", sim.rewardMax);
    readNumber(s, "surveyQuestions", sim.questions);
    return sim;
}

}  // namespace tarvolo
