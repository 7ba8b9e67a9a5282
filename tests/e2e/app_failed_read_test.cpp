// Failed reads at start, through a loopback proxy that answers them 503.
//
// A returning player on a new device whose player-record read fails (the server answers 503
// through a loopback proxy): the main screen says so and offers Retry and Exit, and nothing
// is written over the balances the server holds. Once reads come through, a retry shows them.
#include <gtest/gtest.h>

#include <atomic>
#include <boost/json.hpp>
#include <filesystem>

#include "app_process.h"
#include "loopback_proxy.h"

namespace {

// Both tests put a proxy between the game and the server and let a callback judge each request by
// its head: 503 refuses it, 0 lets it through. Admin commands go straight to the server, so
// accounts can be prepared and records checked while the game's reads fail. Each test plays twice
// on one profile, first with reads refused and then with them allowed. The scripts need no sign-in
// because the account file is copied into the profile before the first run.
const char* kFailingStart = R"(wait-active Canvas/Dialogs/StartupErrorDialog 300
expect-active Canvas/WaitPanel
expect-active Canvas/Dialogs/StartupErrorDialog/Card/ExitButton
expect-text Canvas/Dialogs/StartupErrorDialog/Card/OkButton/Text Retry
tap Canvas/Dialogs/StartupErrorDialog/Card/OkButton
wait-active Canvas/Dialogs/StartupErrorDialog 300
)";

// These are the balances the test stored, not those of a new player, who starts with 0 tokens and
// 2 spins, so they can only have come from the server.
const char* kReadsComeThrough = R"(wait-active Canvas/SpinButton 300
wait-inactive Canvas/WaitPanel 300
expect-text Canvas/Counters/Tokens/Value 10000
expect-text Canvas/Counters/Spins/Value 0
expect-active Canvas/MoreSpins
)";

// Returns the JSON text after "value ". Without an answer it returns a text that is not JSON, so
// the caller's parse throws and the test fails.
std::string recordOf(const appe2e::ServeProcess& serve, const std::string& device,
                     const std::string& uid) {
    appe2e::Child get(
        {"admin", "get", "--server", serve.url(), "--device", device, "--path", "Users/" + uid});
    auto line = get.readUntil("value ");
    get.finish();
    return line ? line->substr(line->find("value ") + 6) : "<no answer>";
}

TEST(AppFailedRead, ANewDeviceThatCannotReadTheRecordWritesNoBalanceAndOffersRetryAndExit) {
    appe2e::Folder tmp;
    appe2e::ServeProcess serve(tmp / "server");
    const std::string phone = tmp / "phone";
    auto lines = appe2e::Child({"admin", "signup", "--server", serve.url(), "--device", phone,
                                "--email", "ana@example.com"});
    auto first = lines.readUntil("uid ");
    ASSERT_TRUE(first.has_value()) << lines.output();
    lines.finish();
    const std::string uid = first->substr(first->find("uid ") + 4);
    appe2e::Child update({"admin", "update", "--server", serve.url(), "--device", phone, "--path",
                          "Users/" + uid, "--json", R"({"tokens":10000,"spins":0})"});
    // The balances must be stored before the game starts, or there would be nothing for it to
    // overwrite.
    ASSERT_TRUE(update.readUntil("ok").has_value()) << update.output();
    update.finish();

    // The same account resumed on a tablet, whose reads of the player record fail.
    const std::string tablet = tmp / "tablet";
    // The admin command keeps the account file at the root of its device folder, while the game
    // looks in services under its profile. The folder has to exist first, as copy_file creates no
    // parents.
    std::filesystem::create_directories(tablet + "/services");
    std::filesystem::copy_file(phone + "/signed-in-user.json",
                               tablet + "/services/signed-in-user.json");
    // The proxy's callback holds this by reference and can run while the test changes it, hence
    // the atomic. It is declared before the proxy so that it outlives it.
    std::atomic<bool> failReads{true};
    // Ending in .json limits the match to the whole record: "GET /Users/abc.json?x" begins with
    // it, "GET /Users/abc/tokens.json" does not.
    const std::string recordRead = "GET /Users/" + uid + ".json";
    e2e::LoopbackProxy proxy(serve.port(), [&](const std::string& head) {
        const bool isRead =
            head.rfind(recordRead, 0) == 0 && head.find("text/event-stream") == std::string::npos;
        // Only plain reads of the record are refused. Event streams and writes pass, so a mistaken
        // write of balances would reach the server and show up in the check below.
        return failReads && isRead ? 503 : 0;
    });
    appe2e::Child play({"play", "--headless", "--server", proxy.url(), "--profile", tablet,
                        "--script", tmp.write("failing.txt", kFailingStart)},
                       {appe2e::kServeWebClient});
    EXPECT_EQ(play.finish(), 0) << play.output();
    // One refusal for the start and one for the tapped Retry; the game may ask more often.
    EXPECT_GE(proxy.refusedCount(), 2);

    const auto record = boost::json::parse(recordOf(serve, phone, uid)).as_object();
    EXPECT_EQ(record.at("tokens"), 10000);
    EXPECT_EQ(record.at("spins"), 0);
    // The stored record had only tokens and spins, so this key could only come from the game.
    EXPECT_FALSE(record.contains("wheelSpinPrize"));

    // The proxy stays up and passes reads from here on. The next run is a new process on the same
    // profile, so anything the failed run left there is in play too.
    failReads = false;
    appe2e::Child again({"play", "--headless", "--server", proxy.url(), "--profile", tablet,
                         "--script", tmp.write("again.txt", kReadsComeThrough)},
                        {appe2e::kServeWebClient});
    EXPECT_EQ(again.finish(), 0) << again.output();
    EXPECT_EQ(serve.stop(), 0);
}

// The server switches (Controller) cannot be read at start: the main screen stays behind its
// wait panel with Retry and Exit (nothing runs on switches it does not know); once the read
// comes through, the next start plays.
TEST(AppFailedRead, UnreadableServerSwitchesOfferRetryAndExitAndTheNextStartPlays) {
    appe2e::Folder tmp;
    appe2e::ServeProcess serve(tmp / "server");
    const std::string phone = tmp / "phone";
    auto lines = appe2e::Child({"admin", "signup", "--server", serve.url(), "--device", phone,
                                "--email", "cy@example.com"});
    // The uid is not needed here; the wait and finish() make sure the account file is written
    // before it is copied.
    ASSERT_TRUE(lines.readUntil("uid ").has_value()) << lines.output();
    lines.finish();
    const std::string device = tmp / "device";
    std::filesystem::create_directories(device + "/services");
    std::filesystem::copy_file(phone + "/signed-in-user.json",
                               device + "/services/signed-in-user.json");
    std::atomic<bool> failReads{true};
    e2e::LoopbackProxy proxy(serve.port(), [&](const std::string& head) {
        // Only the read of the whole Controller node is refused, so the player's record stays
        // readable and the switches are the sole cause of the failure.
        const bool isRead = head.rfind("GET /Controller.json", 0) == 0 &&
                            head.find("text/event-stream") == std::string::npos;
        return failReads && isRead ? 503 : 0;
    });
    const char* failing = R"(wait-active Canvas/Dialogs/StartupErrorDialog 300
expect-active Canvas/WaitPanel
expect-active Canvas/Dialogs/StartupErrorDialog/Card/ExitButton
expect-text Canvas/Dialogs/StartupErrorDialog/Card/OkButton/Text Retry
)";
    appe2e::Child play({"play", "--headless", "--server", proxy.url(), "--profile", device,
                        "--script", tmp.write("failing.txt", failing)},
                       {appe2e::kServeWebClient});
    EXPECT_EQ(play.finish(), 0) << play.output();
    // This script never taps Retry, so one refusal is enough.
    EXPECT_GE(proxy.refusedCount(), 1);
    // The dialog looks the same when the player record fails; this message tells the two causes
    // apart.
    EXPECT_NE(play.output().find("reading the server settings failed"), std::string::npos)
        << play.output();

    failReads = false;
    // The account was signed up but never given a record, so it starts with a new player's 2
    // spins.
    const char* through = R"(wait-active Canvas/SpinButton 300
wait-inactive Canvas/WaitPanel 300
expect-inactive Canvas/Dialogs/StartupErrorDialog
expect-text Canvas/Counters/Spins/Value 2
)";
    appe2e::Child again({"play", "--headless", "--server", proxy.url(), "--profile", device,
                         "--script", tmp.write("through.txt", through)},
                        {appe2e::kServeWebClient});
    EXPECT_EQ(again.finish(), 0) << again.output();
    EXPECT_EQ(serve.stop(), 0);
}

}  // namespace
