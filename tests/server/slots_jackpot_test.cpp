// The slot games' jackpot script on a real server over loopback.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "sdk/db/http_call.h"
#include "server/server.h"
#include "test_support.h"

namespace {

using sdk::detail::HttpCall;
using sdk::detail::HttpReply;

HttpReply postJackpot(const server::Server& s, const std::string& form) {
    HttpCall call;
    call.method = "POST";
    call.url = const_cast<server::Server&>(s).url() + "/SLOTs/PHP/jackpot.php";
    call.headers["Content-Type"] = "application/x-www-form-urlencoded";
    call.body = form;
    return sdk::detail::httpCall(call);
}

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
        auto s = startServer(dir, 1000);
        struct Step {
            const char* form;
            const char* reply;
        };
        const Step steps[] = {
            {"name=Game&add=0&isJackpot=False", "1000"},
            {"name=Game&add=500&isJackpot=False", "1500"},
            {"name=Game2&add=7&isJackpot=False", "1007"},
            {"name=Game&add=25&isJackpot=True", "1525"},  // the pot won, this spin's add included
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
    EXPECT_EQ(postJackpot(*again, "name=Game&add=0&isJackpot=False").body, "1002");
    EXPECT_EQ(postJackpot(*again, "name=Game2&add=0&isJackpot=False").body, "1007");
}

TEST(SlotsJackpot, ConcurrentAddsAreNeverLost) {
    testsupport::TempDir dir;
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
    for (auto& p : players) p.join();
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(postJackpot(*s, "name=Game&add=0&isJackpot=False").body,
              std::to_string(kPosts * kThreads * (kThreads + 1) / 2));
}

TEST(SlotsJackpot, MalformedExchangesAreRefusedAndChangeNothing) {
    testsupport::TempDir dir;
    auto s = startServer(dir, 1000);
    const char* refused[] = {"name=Game&add=-5&isJackpot=False",
                             "name=Game&add=ten&isJackpot=False",
                             "name=Game&add=99999999999&isJackpot=False", "add=5&isJackpot=False",
                             "name=a%27%3B%20DROP%20TABLE%20pots&add=1&isJackpot=False"};
    for (const char* form : refused) EXPECT_EQ(postJackpot(*s, form).status, 400) << form;
    EXPECT_EQ(postJackpot(*s, "name=Game&add=0&isJackpot=False").body, "1000");
    EXPECT_EQ(postJackpot(*s, "name=Game&add=1&isJackpot=true").body, "1001")
        << "True in any letter case";
}

}  // namespace
