// The slot games' jackpot script on a real server over loopback.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "sdk/db/http_call.h"
#include "server/ranking/jackpot_store.h"
#include "server/server.h"
#include "test_support.h"

namespace {

using sdk::detail::HttpCall;
using sdk::detail::HttpReply;

// The form goes out exactly as given, so a caller must percent-encode special characters itself,
// as the refused name with %27 and %3B below does.
HttpReply postJackpot(const server::Server& s, const std::string& form) {
    HttpCall call;
    call.method = "POST";
    call.url = const_cast<server::Server&>(s).url() + "/SLOTs/PHP/jackpot.php";
    call.headers["Content-Type"] = "application/x-www-form-urlencoded";
    call.body = form;
    return sdk::detail::httpCall(call);
}

// The pots live under `dir`, so a second start on the same folder carries on from what the first
// server stored. `start` is the amount a pot begins with and returns to after a win.
std::unique_ptr<server::Server> startServer(const testsupport::TempDir& dir, std::int64_t start) {
    server::ServeOptions o;
    o.dataDir = dir.str();
    o.jackpotStartAmount = start;
    std::string error;
    auto s = server::Server::start(o, &error);
    EXPECT_TRUE(s) << error;
    return s;
}

TEST(SlotsJackpot, EachGameHasAPotThatGrowsPaysOutResetsAndSurvivesARestart) {
    testsupport::TempDir dir;
    {
        // The block ends this server's life before the next one opens the same folder, so the
        // checks after it can only pass on stored data.
        auto s = startServer(dir, 1000);
        struct Step {
            const char* form;
            const char* reply;
        };
        // The order matters, since each reply builds on the pot left by the steps before it. Game
        // goes 1000, 1000 + 500 = 1500, then 1500 + 25 = 1525 is paid, and it restarts at 1000.
        // Game2 stands at 1007 throughout, which shows that the win touches one pot only.
        const Step steps[] = {
            {"name=Game&add=0&isJackpot=False", "1000"},
            {"name=Game&add=500&isJackpot=False", "1500"},
            {"name=Game2&add=7&isJackpot=False", "1007"},
            // the pot won, this spin's add included
            {"name=Game&add=25&isJackpot=True&claimId=c0ffee00c0ffee00c0ffee00c0ffee00"
             "&deviceID=dev1&secret=secret-of-device-one",
             "1525"},
            {"name=Game&add=0&isJackpot=False", "1000"},  // started again
            {"name=Game&add=2&isJackpot=False", "1002"},
        };
        for (const auto& step : steps) {
            HttpReply r = postJackpot(*s, step.form);
            EXPECT_EQ(r.status, 200) << step.form;
            EXPECT_EQ(r.body, step.reply) << step.form;
            EXPECT_NE(r.headers["content-type"].find("text/plain"), std::string::npos);
        }
    }
    auto again = startServer(dir, 1000);
    // An add of 0 reads a pot without changing it: 1002 is the restarted pot plus the last add of
    // 2, not the 1525 already paid.
    EXPECT_EQ(postJackpot(*again, "name=Game&add=0&isJackpot=False").body, "1002");
    EXPECT_EQ(postJackpot(*again, "name=Game2&add=0&isJackpot=False").body, "1007");
}

TEST(SlotsJackpot, ConcurrentAddsAreNeverLost) {
    testsupport::TempDir dir;
    // Starting from 0 leaves the final amount equal to the sum of the adds alone.
    auto s = startServer(dir, 0);
    constexpr int kThreads = 8, kPosts = 60;
    std::vector<std::thread> players;
    std::atomic<int> failures{0};
    for (int t = 0; t < kThreads; ++t)
        players.emplace_back([&, t] {
            for (int i = 0; i < kPosts; ++i)
                if (postJackpot(*s, "name=Game&add=" + std::to_string(t + 1) + "&isJackpot=False")
                        .status != 200)
                    ++failures;
        });
    // Every post must have finished before the failures and the pot are read.
    for (auto& p : players) p.join();
    EXPECT_EQ(failures.load(), 0);
    // Thread t adds t + 1 sixty times, so the pot must hold 60 * (1 + 2 + ... + 8) = 60 * 36 =
    // 2160. An add overwritten by a concurrent one would leave it smaller.
    EXPECT_EQ(postJackpot(*s, "name=Game&add=0&isJackpot=False").body,
              std::to_string(kPosts * kThreads * (kThreads + 1) / 2));
}

TEST(SlotsJackpot, MalformedExchangesAreRefusedAndChangeNothing) {
    testsupport::TempDir dir;
    auto s = startServer(dir, 1000);
    // In turn: a negative add, an add that is no number, one that is too large, a missing name,
    // and a name with quote, semicolon and spaces once decoded.
    const char* refused[] = {"name=Game&add=-5&isJackpot=False",
                             "name=Game&add=ten&isJackpot=False",
                             "name=Game&add=99999999999&isJackpot=False", "add=5&isJackpot=False",
                             "name=a%27%3B%20DROP%20TABLE%20pots&add=1&isJackpot=False"};
    for (const char* form : refused) EXPECT_EQ(postJackpot(*s, form).status, 400) << form;
    // Had any refused form been counted, the pot would no longer be at its start amount.
    EXPECT_EQ(postJackpot(*s, "name=Game&add=0&isJackpot=False").body, "1000");
    EXPECT_EQ(postJackpot(*s, "name=Game&add=1&isJackpot=false").body, "1001");
    EXPECT_EQ(postJackpot(*s,
                          "name=Game&add=1&isJackpot=true&claimId=0123456789abcdef0123"
                          "&deviceID=dev1&secret=secret-of-device-one")
                  .body,
              "1002")
        << "True in any letter case";
}

// A claim's answer can be lost on the way back; the device sends the same claim id
// again and must get the same answer without the pot being paid twice.
TEST(SlotsJackpot, AClaimIdIsAnsweredOnceAndRepeatedAsFirstAnsweredAlsoAfterARestart) {
    testsupport::TempDir dir;
    // Kept in one string so that the first claim and its repeats carry the same id, device and
    // secret.
    const std::string claim =
        "&claimId=aaaabbbbccccddddaaaabbbbccccdddd&deviceID=devA"
        "&secret=secret-of-device-a";
    {
        auto s = startServer(dir, 1000);
        EXPECT_EQ(postJackpot(*s, "name=Game&add=500&isJackpot=False").body, "1500");
        HttpReply first = postJackpot(*s, "name=Game&add=0&isJackpot=True" + claim);
        EXPECT_EQ(first.status, 200);
        EXPECT_EQ(first.body, "1500");
        // Moves the pot away from the paid amount, so the repeat below can tell a remembered
        // answer (1500) from a fresh payout (1040).
        EXPECT_EQ(postJackpot(*s, "name=Game&add=40&isJackpot=False").body, "1040");
        EXPECT_EQ(postJackpot(*s, "name=Game&add=0&isJackpot=True" + claim).body, "1500")
            << "the first answer again";
        EXPECT_EQ(postJackpot(*s, "name=Game&add=0&isJackpot=False").body, "1040")
            << "and the pot was not paid twice";
    }
    auto again = startServer(dir, 1000);
    // The claim's answer has to come from the data folder here, as the server that first gave it
    // is gone.
    EXPECT_EQ(postJackpot(*again, "name=Game&add=0&isJackpot=True" + claim).body, "1500");
    EXPECT_EQ(postJackpot(*again, "name=Game&add=0&isJackpot=False").body, "1040");
}

TEST(SlotsJackpot, ClaimsAreRefusedWithoutTheirDeviceForAnotherDeviceOrGameAndForUnknownGames) {
    testsupport::TempDir dir;
    auto s = startServer(dir, 1000);
    const std::string id = "&claimId=1111222233334444aaaabbbbccccdddd";
    const std::string devA = "&deviceID=devA&secret=secret-of-device-a";
    // The cases below rest on this claim: it ties devA to its secret, and the claim id to both
    // Game and devA.
    ASSERT_EQ(postJackpot(*s, "name=Game&add=0&isJackpot=True" + id + devA).status, 200);
    struct Case {
        std::string form;
        int status;
    };
    // A claim lacking a usable id, or an unseen device lacking a secret, gets 400; a known device
    // with no secret or the wrong one gets 403. An id already used for another game or device gets
    // 409, and a game the server doesn't know gets 404, even for a plain add.
    const Case cases[] = {
        {"name=Game&add=0&isJackpot=True&deviceID=devA&secret=secret-of-device-a", 400},
        {"name=Game&add=0&isJackpot=True&claimId=short" + devA, 400},
        {"name=Game&add=0&isJackpot=True" + id + "&deviceID=devA", 403},    // bound, no secret
        {"name=Game&add=0&isJackpot=True" + id + "&deviceID=devNew", 400},  // no secret to bind
        {"name=Game&add=0&isJackpot=True&claimId=9999222233334444aaaabbbbccccdddd"
         "&deviceID=devA&secret=another-secret-entirely",
         403},
        {"name=Game2&add=0&isJackpot=True" + id + devA, 409},
        {"name=Game&add=0&isJackpot=True" + id + "&deviceID=devB&secret=secret-of-device-b", 409},
        {"name=Game9&add=5&isJackpot=False", 404},
        {"name=Game9&add=0&isJackpot=True&claimId=5555222233334444aaaabbbbccccdddd" + devA, 404},
    };
    for (const auto& c : cases) EXPECT_EQ(postJackpot(*s, c.form).status, c.status) << c.form;
    // Game is back at 1000 from the one accepted claim, and none of the refused requests moved
    // either pot.
    EXPECT_EQ(postJackpot(*s, "name=Game&add=0&isJackpot=False").body, "1000");
    EXPECT_EQ(postJackpot(*s, "name=Game2&add=0&isJackpot=False").body, "1000");
}

// The claim limit counts a device's new claims over the last hour; repeats are free.
TEST(SlotsJackpot, ADevicesNewClaimsAreLimitedPerHourAndRepeatsAreNot) {
    testsupport::TempDir dir;
    // The store reads this variable through the clock below, so the test moves time by adding
    // seconds instead of waiting.
    std::int64_t now = 1'700'000'000;
    ranking::JackpotOptions o;
    o.file = (dir.dir / "jackpot.sqlite").string();
    o.startAmount = 100;
    o.claimsPerHour = 2;
    o.clock = [&now] { return now; };
    std::string error;
    auto store = ranking::JackpotStore::open(o, &error);
    ASSERT_TRUE(store) << error;
    auto id = [](int n) { return "claim-" + std::to_string(n) + "-0123456789abcdef"; };
    EXPECT_TRUE(store->claimNow("Game", 0, id(1), "devA").ok);
    now += 600;
    EXPECT_TRUE(store->claimNow("Game", 0, id(2), "devA").ok);
    // devA has claimed at 0 s and 600 s, which uses up its two claims for the hour. The add of 5
    // must be dropped along with the claim.
    auto third = store->claimNow("Game", 5, id(3), "devA");
    EXPECT_TRUE(third.limited);
    EXPECT_FALSE(third.ok);
    EXPECT_EQ(store->amount("Game"), 100) << "a refused claim adds and pays nothing";
    EXPECT_TRUE(store->claimNow("Game", 0, id(1), "devA").repeated) << "a repeat is not limited";
    EXPECT_TRUE(store->claimNow("Game", 0, id(9), "devB").ok) << "the limit is per device";
    // Now at 3601 s, only the claim made at 600 s still counts. Id 3, refused before, is therefore
    // taken as a new claim and fills the limit again, so id 4 is refused.
    now += 3001;  // the first claim is over an hour old
    EXPECT_TRUE(store->claimNow("Game", 0, id(3), "devA").ok);
    EXPECT_TRUE(store->claimNow("Game", 0, id(4), "devA").limited);
}

}  // namespace
