// A whole headless session of the reward game against a `tarvolo serve`: sign
// in with a new Google account, wait for the start-up load, spin until no spin
// is left, see the more-spins offer; then the player record holds exactly what
// that session wrote.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cmath>
#include <fstream>
#include <sstream>

#include "app_process.h"
#include "engine/core/engine.h"
#include "engine/device/system_info.h"

namespace {

// Plays one scripted session and compares the player's record with an expected object in both
// directions: each expected key must hold its value, and no key beyond those and totalRevenue may
// appear. A field newly written by the game therefore fails the test until it is added here.
// Values known only after the run come from the game's report or are checked on their own first.
// The record is read after the game has ended and while the server still runs.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The counter drops at the tap, before any time is advanced: 2, 1, 0. The more-spins offer is
// hidden at first and awaited only after the last spin has had its time.
const char* kSession = R"(# a new player's first session
wait-text Canvas/Status "Sign in to start spinning" 300
tap Canvas/GoogleButton
wait-active Canvas/AccountChooser 300
type Canvas/AccountChooser/Card/Create/Email pat@example.com
type Canvas/AccountChooser/Card/Create/Name Pat Player
type Canvas/AccountChooser/Card/Create/Password correct horse
tap Canvas/AccountChooser/Card/Create/CreateButton
wait-active Canvas/SpinButton 300
wait-inactive Canvas/WaitPanel 300
expect-text Canvas/Counters/Spins/Value 2
expect-text Canvas/Counters/Tokens/Value 0
expect-text Canvas/Header/UserName "Pat Player"
expect-inactive Canvas/MoreSpins
tap Canvas/SpinButton
expect-text Canvas/Counters/Spins/Value 1
advance 8
tap Canvas/SpinButton
expect-text Canvas/Counters/Spins/Value 0
advance 8
wait-active Canvas/MoreSpins 10
)";

TEST(AppSession, SignInSpinTwiceAndTheRecordHoldsExactlyWhatTheSessionWrote) {
    appe2e::Folder tmp;
    appe2e::ServeProcess serve(tmp / "server");
    const std::string script = tmp.write("session.txt", kSession);
    const std::string profile = tmp / "phone";
    appe2e::Child play({"play", "--headless", "--server", serve.url(), "--profile", profile,
                        "--seed", "7", "--last-writes-seconds", appe2e::kLastWritesSeconds,
                        "--script", script, "--report", "Canvas/Counters/Tokens/Value"},
                       {appe2e::kServeWebClient});
    ASSERT_TRUE(play.readUntil("Canvas/Counters/Tokens/Value: ").has_value());
    ASSERT_EQ(play.finish(), 0) << play.output();
    const std::string out = play.output();
    const auto at = out.find("Canvas/Counters/Tokens/Value: ");
    // 30 is the length of "Canvas/Counters/Tokens/Value: ". stoll stops at the first character
    // that is no digit, so the output after the number does no harm.
    const long long tokens = std::stoll(out.substr(at + 30));
    EXPECT_GE(tokens, 200) << "two prizes of at least 100";

    const auto user = boost::json::parse(slurp(profile + "/services/signed-in-user.json"));
    const std::string uid(user.at("uid").as_string());
    appe2e::Child get({"admin", "get", "--server", serve.url(), "--device", profile + "/services",
                       "--path", "Users/" + uid});
    auto line = get.readUntil("value ");
    ASSERT_TRUE(line.has_value()) << get.output();
    get.finish();
    const auto record = boost::json::parse(line->substr(line->find("value ") + 6)).as_object();

    // The marker cannot be known beforehand, so its form is checked, 64 lowercase hex digits, and
    // it then serves as its own expected value.
    const std::string marker(record.at("accessToken").as_string());
    EXPECT_EQ(marker.size(), 64u);
    EXPECT_EQ(marker.find_first_not_of("0123456789abcdef"), std::string::npos);
    // This ties the marker to the device that played; the comparison further down only sets it
    // against itself.
    EXPECT_NE(slurp(profile + "/prefs.json").find(marker), std::string::npos)
        << "the device keeps the same marker";

    engine::Engine local;
    // The test runs on the same machine as the game, so asking here gives the values the game
    // should have stored, whatever the platform.
    auto& device = engine::SystemInfo::get();
    // Keys must be spelled as they are stored, apppVersion with its three p's included. The token
    // total is the one shown on screen, so display and record have to agree.
    const boost::json::object expected = {
        {"accessToken", marker},
        {"isOnline", false},
        {"apppVersion", TARVOLO_VERSION_TEXT},
        {"username", "Pat Player"},
        {"email", "pat@example.com"},
        {"Device OS", device.operatingSystem()},
        {"Device Model", device.deviceModel()},
        {"Device Language", device.systemLanguage()},
        {"spins", 0},
        {"tokens", tokens},
        {"points", 0},
        {"videoWatchedCount", 0},
        {"spinCount", 2},
        {"surveyCompletedCount", 0},
        {"ipAddress", "127.0.0.1"},
        {"country", "United States"},
        // The desktop's location stand-in, rounded to four places.
        {"latitude", 52.52},
        {"longitude", 13.405},
    };
    // The only revenue of a session without videos is the banner's: whole impressions of it.
    ASSERT_TRUE(record.contains("totalRevenue"));
    const double impressions = record.at("totalRevenue").to_number<double>() / 0.0005;
    // 0.0015 gives 3 and passes, 0.0012 gives 2.4 and fails; no revenue at all counts as 0
    // impressions and passes.
    EXPECT_NEAR(impressions, std::round(impressions), 1e-6);
    for (const auto& [key, value] : expected) {
        // Stops the test at a missing key, naming it, before at() would throw.
        ASSERT_TRUE(record.contains(key)) << key;
        const auto& stored = record.at(key);
        // Numbers are compared as doubles because JSON may hold the same amount as an integer or
        // as a floating-point value, which would not compare equal as they stand.
        if (value.is_number())
            EXPECT_EQ(stored.to_number<double>(), value.to_number<double>()) << key;
        else
            EXPECT_EQ(stored, value) << key;
    }
    // The other direction: the loop above finds missing or wrong fields, this one finds extra
    // ones. totalRevenue is let through because it was checked above.
    for (const auto& kv : record)
        EXPECT_TRUE(expected.contains(kv.key()) || kv.key() == "totalRevenue")
            << "unexpected key " << kv.key();
    EXPECT_EQ(serve.stop(), 0);
}

}  // namespace
