// The earning loop end to end against a `tarvolo serve`: a new player spends
// both spins, watches a video to its end in the overlay, spins the spins it
// earned, answers the demographic survey and a paid one, and the player record
// holds exactly what the session earned.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cmath>
#include <fstream>
#include <sstream>

#include "app_process.h"

namespace {

// Plays a scripted session in a headless child and checks it from two sides: the script's own
// expectations decide the exit code, then the player record is read back from the server and
// compared number by number. The seed and the environment settings pin what would otherwise be
// drawn at random, so the expected figures are exact. The game must have ended before the record
// is read, since its last writes come at the end, and the server must still be running then.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// With --seed 7 the first video grants this many spins (the "earning" stream's first draw).
constexpr int kSpinsOfTheFirstVideo = 3;

// Joins the script around the spin count, which appears in the dialog text, in the counter and as
// the number of later spins. With 3 the dialog says "You got 3 Spins", the counter shows 3, and
// three taps follow.
std::string session() {
    const std::string n = std::to_string(kSpinsOfTheFirstVideo);
    std::string spinAll;
    // Each step ends in a newline because the next piece of the script starts directly after the
    // last one.
    for (int i = 0; i < kSpinsOfTheFirstVideo; ++i) spinAll += "tap Canvas/SpinButton\nadvance 8\n";
    // The spin balance goes 2, 0, 3, 0, and the more-spins offer is awaited each time it reaches
    // 0. The demographic survey only unlocks the others, so the 150 points come from the second
    // survey alone.
    return R"(# a new player earns spins and points
wait-text Canvas/Status "Sign in to start spinning" 300
tap Canvas/GoogleButton
wait-active Canvas/AccountChooser 300
type Canvas/AccountChooser/Card/Create/Email pat@example.com
type Canvas/AccountChooser/Card/Create/Name Pat Player
type Canvas/AccountChooser/Card/Create/Password correct horse
tap Canvas/AccountChooser/Card/Create/CreateButton
wait-active Canvas/SpinButton 300
wait-inactive Canvas/WaitPanel 300
tap Canvas/SpinButton
advance 8
tap Canvas/SpinButton
advance 8
wait-active Canvas/MoreSpins 10
# the more-spins panel: a video
tap Canvas/MoreSpins/Button
wait-text Canvas/MoreSpinPanel/Card/VideoDes "Watch video get more Spins" 120
tap Canvas/MoreSpinPanel/Card/VideoButton
wait-active AdOverlay 5
expect-active Canvas/LoadingPanel
wait-inactive Canvas/LoadingPanel 5
advance 15
wait-inactive AdOverlay 5
expect-text Canvas/Dialogs/EarningDialog/Card/Message "You got )" +
           n + R"( Spins"
tap Canvas/Dialogs/EarningDialog/Card/OkButton
expect-text Canvas/Counters/Spins/Value )" +
           n + R"(
tap Canvas/MoreSpinPanel/Card/CloseButton
)" + spinAll +
           R"(wait-active Canvas/MoreSpins 10
# the demographic survey, then a paid one
tap Canvas/MoreSpins/Button
wait-text Canvas/MoreSpinPanel/Card/SurveyDes "Complete the Short Survey to Unlock Surveys!" 60
tap Canvas/MoreSpinPanel/Card/SurveyButton
tap SurveyOverlay/Card/StartButton
tap SurveyOverlay/Card/Answer0
tap SurveyOverlay/Card/Answer1
tap SurveyOverlay/Card/Answer2
tap SurveyOverlay/Card/DoneButton
expect-text Canvas/Dialogs/EarningDialog/Card/Message "You have unlocked more Surveys!"
tap Canvas/Dialogs/EarningDialog/Card/OkButton
wait-text Canvas/MoreSpinPanel/Card/SurveyDes "Complete Survey Earn 150 Points" 60
tap Canvas/MoreSpinPanel/Card/SurveyButton
tap SurveyOverlay/Card/StartButton
tap SurveyOverlay/Card/Answer3
tap SurveyOverlay/Card/Answer2
tap SurveyOverlay/Card/Answer1
tap SurveyOverlay/Card/DoneButton
expect-text Canvas/Dialogs/EarningDialog/Card/Message "You got 150 Points"
tap Canvas/Dialogs/EarningDialog/Card/OkButton
advance 2
)";
}

TEST(AppEarning, AVideoAndTwoSurveysEarnSpinsAndPointsAndTheRecordHoldsExactlyThat) {
    appe2e::Folder tmp;
    appe2e::ServeProcess serve(tmp / "server");
    const std::string script = tmp.write("earning.txt", session());
    const std::string profile = tmp / "phone";
    // A fill rate of 1 and a screen-out chance of 0 rule out the other outcomes, and equal minimum
    // and maximum rewards leave 150 as the only one. Seed 7 belongs to kSpinsOfTheFirstVideo:
    // change one and the other must follow.
    appe2e::Child play(
        {"play", "--headless", "--server", serve.url(), "--profile", profile, "--seed", "7",
         "--last-writes-seconds", appe2e::kLastWritesSeconds, "--script", script, "--report",
         "Canvas/SideMenu/Panel/Points", "--report", "Canvas/Counters/Spins/Value"},
        {appe2e::kServeWebClient, "TARVOLO_AD_FILL_RATE=1", "TARVOLO_SURVEY_SCREENOUT_CHANCE=0",
         "TARVOLO_SURVEY_REWARD_MIN=150", "TARVOLO_SURVEY_REWARD_MAX=150"});
    // Waits for the report asked for last; finish() then collects the rest of the output before
    // the exit code is taken.
    ASSERT_TRUE(play.readUntil("Canvas/Counters/Spins/Value: ").has_value()) << play.output();
    ASSERT_EQ(play.finish(), 0) << play.output();
    EXPECT_NE(play.output().find("Canvas/SideMenu/Panel/Points: Points : 150"), std::string::npos)
        << play.output();
    EXPECT_NE(play.output().find("Canvas/Counters/Spins/Value: 0"), std::string::npos);

    const auto user = boost::json::parse(slurp(profile + "/services/signed-in-user.json"));
    const std::string uid(user.at("uid").as_string());
    // The device folder is the profile's services folder, where the game left signed-in-user.json,
    // so the record is read as the player who just played.
    appe2e::Child get({"admin", "get", "--server", serve.url(), "--device", profile + "/services",
                       "--path", "Users/" + uid});
    auto line = get.readUntil("value ");
    ASSERT_TRUE(line.has_value()) << get.output();
    get.finish();
    const auto record = boost::json::parse(line->substr(line->find("value ") + 6)).as_object();
    // A missing or non-numeric field becomes -1, which fails each check below instead of passing
    // for a zero.
    auto number = [&](const char* key) {
        const auto* v = record.if_contains(key);
        return v && v->is_number() ? v->to_number<double>() : -1.0;
    };
    EXPECT_EQ(number("videoWatchedCount"), 1);
    EXPECT_EQ(number("totalImprCount"), 1);
    EXPECT_EQ(number("spins"), 0);
    // Two spins at the start plus the three from the video make 5.
    EXPECT_EQ(number("spinCount"), 2 + kSpinsOfTheFirstVideo);
    EXPECT_EQ(number("points"), 150);
    EXPECT_EQ(number("surveyCompletedCount"), 2) << "the demographic survey counts";
    EXPECT_EQ(number("surveyPointsEarned"), 150);
    EXPECT_GT(number("surveyCPA"), 0);
    // The key must be absent, not merely 0: with no screen-out the game writes none.
    EXPECT_FALSE(record.contains("screenoutCount"));
    // The video's revenue and whole banner impressions.
    const double bannerImpressions = (number("totalRevenue") - 0.012) / 0.0005;
    // Needs at least one impression, with a little room for floating-point error. It also catches
    // a missing totalRevenue: -1 would give (-1 - 0.012) / 0.0005 = -2024, a whole number that the
    // next check accepts.
    EXPECT_GE(bannerImpressions, 0.999);
    // A total of 0.0135 leaves 0.0015, which is 3 impressions and passes; 0.01325 gives 2.5 and
    // fails.
    EXPECT_NEAR(bannerImpressions, std::round(bannerImpressions), 1e-6);
    EXPECT_EQ(record.at("ipAddress"), "127.0.0.1");
    EXPECT_EQ(record.at("country"), "United States");
    EXPECT_EQ(serve.stop(), 0);
}

}  // namespace
