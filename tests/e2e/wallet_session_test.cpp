// The wallet end to end against a `tarvolo serve`: a new player signs in and
// wins tokens on the wheel; with a balance large enough for a cash-out the
// player redeems tokens, saves a PayPal e-mail, cashes out $5 and sees the
// request "Pending" in the history. The database then holds exactly that.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <fstream>
#include <sstream>

#include "app_process.h"

namespace {

// Plays two scripted headless sessions against one server and compares the database with what the
// scripts did. Both sessions use the same profile, so the second resumes the account the first
// created, and `admin` commands on that profile's services directory act as the same player.
// Between the sessions the test raises the token balance, which the second script then redeems.
// Each child must finish before the next step reads or changes the data, because every later check
// builds on the stored result of the one before.
std::string slurp(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The spin button is tapped only once it is active and the wait panel is gone, so sign-in has
// finished by then. The closing advance gives the spin time to play out, since the test reads the
// won tokens from the database afterwards.
const char* kFirstSession = R"(# sign in and win tokens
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
)";

// The player comes back (the device resumes the account) with 250,000,000 more tokens.
const char* kSecondSession = R"(# redeem, save the e-mail, cash out, look at the history
wait-active Canvas/SpinButton 300
wait-inactive Canvas/WaitPanel 300
tap Canvas/RedeemButton
type Canvas/Wallet/RedeemPanel/Card/TokenField 250000000
tap Canvas/Wallet/RedeemPanel/Card/RedeemButton
wait-active Canvas/Wallet/GotPointsPanel 5
expect-text Canvas/Wallet/GotPointsPanel/Card/Message "You got 5000.1 Points!"
tap Canvas/Wallet/GotPointsPanel/Card/OkButton
advance 3
tap Canvas/Header/MenuButton
advance 0.5
expect-text Canvas/SideMenu/Panel/Points "Points : 5000.1"
tap Canvas/SideMenu/Panel/SettingsEntry
advance 0.5
type Canvas/Wallet/SettingsPanel/Card/EmailField pat@paypal.example
tap Canvas/Wallet/SettingsPanel/Card/SaveButton
wait-text Canvas/Wallet/SettingsPanel/Card/Status "Your PayPal e-mail is saved." 30
tap Canvas/Wallet/SettingsPanel/Card/CloseButton
tap Canvas/Header/MenuButton
advance 0.5
tap Canvas/SideMenu/Panel/CashoutEntry
advance 0.5
tap Canvas/Wallet/CashoutPanel/Card/Cashout5
wait-active Canvas/Wallet/CashoutPanel/SuccessMsgPanel 30
tap Canvas/Wallet/CashoutPanel/SuccessMsgPanel/Card/OkButton
tap Canvas/Wallet/CashoutPanel/Card/Cashout10
wait-active Canvas/Wallet/CashoutPanel/NoPointsMsgPanel 5
tap Canvas/Wallet/CashoutPanel/NoPointsMsgPanel/Card/OkButton
tap Canvas/Wallet/CashoutPanel/Card/CloseButton
tap Canvas/Header/MenuButton
advance 0.5
tap Canvas/SideMenu/Panel/HistoryEntry
wait-text Canvas/Wallet/HistoryPanel/Card/Scroll/Viewport/Content/Grid/Row0/Cell2/Text Pending 30
expect-text Canvas/Wallet/HistoryPanel/Card/Scroll/Viewport/Content/Grid/Row0/Cell1/Text $5
expect-text Canvas/Wallet/HistoryPanel/Card/Status "All History Loaded!"
open-link https://example.org/l/fedcba9876543210fedcba98
)";

// Reads one database value as the device's signed-in player. The text after "value " is parsed as
// JSON, so a line "value 250" gives the number 250. Without such a line the result is JSON null,
// on which the callers' to_number throws and so fails the test.
boost::json::value get(const appe2e::ServeProcess& serve, const std::string& device,
                       const std::string& path) {
    appe2e::Child c({"admin", "get", "--server", serve.url(), "--device", device, "--path", path});
    auto line = c.readUntil("value ");
    c.finish();
    if (!line) return nullptr;
    return boost::json::parse(line->substr(line->find("value ") + 6));
}

TEST(WalletSession, RedeemCashOutAndTheHistoryAndTheDatabaseHoldExactlyThat) {
    appe2e::Folder tmp;
    appe2e::ServeProcess serve(tmp / "server");
    const std::string profile = tmp / "phone";
    const std::string device = profile + "/services";
    {
        // The game is opened by an invitation link; the main screen logs it.
        appe2e::Child play({"play", "--headless", "--server", serve.url(), "--profile", profile,
                            "--last-writes-seconds", appe2e::kLastWritesSeconds, "--seed", "7",
                            "--script", tmp.write("one.txt", kFirstSession), "--open-link",
                            "https://example.org/l/0123456789abcdef01234567"},
                           {appe2e::kServeWebClient});
        ASSERT_EQ(play.finish(), 0) << play.output();
        EXPECT_NE(play.output().find(
                      "Received dynamic link https://example.org/l/0123456789abcdef01234567"),
                  std::string::npos);
    }
    // The uid is chosen during the first session, so it can only be read from the profile after
    // that session has ended.
    const auto user = boost::json::parse(slurp(device + "/signed-in-user.json"));
    const std::string uid(user.at("uid").as_string());
    // Kept as the baseline: the exact win is not fixed here, only that it is at least 100.
    const auto won = get(serve, device, "Users/" + uid + "/tokens").to_number<std::int64_t>();
    ASSERT_GE(won, 100);
    // The added amount equals what the second script redeems, so the balance must come back to
    // exactly `won`.
    appe2e::Child set({"admin", "set", "--server", serve.url(), "--device", device, "--path",
                       "Users/" + uid + "/tokens", "--json", std::to_string(won + 250000000)});
    // The new balance has to be stored before the second session starts, or its redemption would
    // lack the tokens.
    ASSERT_TRUE(set.readUntil("ok").has_value()) << set.output();
    set.finish();

    // No link is given on the command line this time; the one expected in the output comes from
    // the script's last command.
    appe2e::Child play({"play", "--headless", "--server", serve.url(), "--profile", profile,
                        "--last-writes-seconds", appe2e::kLastWritesSeconds, "--seed", "8",
                        "--script", tmp.write("two.txt", kSecondSession)},
                       {appe2e::kServeWebClient});
    ASSERT_EQ(play.finish(), 0) << play.output();
    EXPECT_NE(
        play.output().find("Received dynamic link https://example.org/l/fedcba9876543210fedcba98"),
        std::string::npos);

    const auto record = get(serve, device, "Users/" + uid).as_object();
    // Plain double subtraction of 5000 from 5000.1 gives about 0.10000000000036, which is outside
    // the tolerance of EXPECT_DOUBLE_EQ, so the stored points must really be 0.1.
    EXPECT_DOUBLE_EQ(record.at("points").to_number<double>(), 0.1) << "5000.1 less 5000, once";
    EXPECT_EQ(record.at("tokens").to_number<std::int64_t>(), won);
    EXPECT_EQ(record.at("cashoutRequest"), true);
    EXPECT_EQ(record.at("spinCount").to_number<std::int64_t>(), 0);
    const auto history = get(serve, device, "History/" + uid).as_object();
    // The script also tries a $10 cash-out, which is refused for lack of points; a second entry
    // would mean that it was recorded too. The size check also guards the begin() below.
    ASSERT_EQ(history.size(), 1u) << boost::json::serialize(history);
    const auto& day = history.begin()->value().as_object();
    EXPECT_EQ(day.at("paymentAmount"), "$5");
    EXPECT_EQ(day.at("status"), "Pending");
    EXPECT_EQ(get(serve, device, "Settings/" + uid + "/paypalEmail"), "pat@paypal.example");
    EXPECT_EQ(serve.stop(), 0);
}

}  // namespace
