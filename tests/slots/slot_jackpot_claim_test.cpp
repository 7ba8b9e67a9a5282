// A won pot claimed from a slot scene against a `tarvolo serve` process, behind a
// loopback proxy that loses the server's answer: the claim is sent again with the
// same id, also after the player left the scene, and the pot is paid exactly once.
#include <gtest/gtest.h>

#include <atomic>
#include <string>

#include "backend/app_settings.h"
#include "e2e/loopback_proxy.h"
#include "e2e/server_process.h"
#include "engine/net/web_request.h"
#include "sdk/db/http_call.h"
#include "slot_scene_fixture.h"
#include "slots/lobby_manager.h"
#include "slots/ranking/jackpot_claims.h"

namespace tarvolo::slots::testing {
namespace {

std::string postPot(const std::string& base, const std::string& form) {
    sdk::detail::HttpCall call;
    call.method = "POST";
    call.url = base + "/SLOTs/PHP/jackpot.php";
    call.headers["Content-Type"] = "application/x-www-form-urlencoded";
    call.body = form;
    return sdk::detail::httpCall(call).body;
}

struct JackpotPaid {
    int entries = 0;
    std::int64_t amount = 0;
};
JackpotPaid jackpotPaid(const SlotMachine& m) {
    JackpotPaid paid;
    for (const auto& e : m.ledger.entries())
        if (e.reason == MoneyReason::Jackpot) {
            ++paid.entries;
            paid.amount += e.amount;
        }
    return paid;
}

// A serve process with a proxy in front that loses the answers of the jackpot posts
// while `lose` is set.
struct ClaimServices {
    e2e::TempDir data;
    e2e::Serve serve{data / "server"};
    std::atomic<bool> lose{false};
    e2e::LoopbackProxy proxy{serve.port(),
                             [this](const std::string& head) {
                                 const bool jackpot = head.find("POST /SLOTs/PHP/jackpot.php") == 0;
                                 return jackpot && lose.load() ? e2e::LoopbackProxy::kLoseReply : 0;
                             },
                             true};
    ClaimServices() { AppSettings::setServicesBase(proxy.url()); }
    ~ClaimServices() { AppSettings::setServicesBase(""); }
};

// Five wilds on the only line: the spin wins the pot and the claim goes out.
void winThePot(SlotScene& s) {
    const int W = s.kind(TyleStyle::Wild), F = s.normal(1);
    s.m().lanes = 1;
    s.m().SetLine();
    s.setMiddleLine({W, W, W, W, W}, F);
    s.m().FindMatch(0, 2);
    ASSERT_EQ(storedJackpotClaims().size(), 1u) << "the claim is on the device before it goes";
}

TEST(SlotJackpotClaim, ALostAnswerIsAskedForAgainWithTheSameIdAndPaysOnce) {
    ClaimServices services;
    SlotScene s;
    engine::net::WebClient::get().setFrameWait(0.02);
    // A pot of its own size, so the answer tells which pot was paid.
    ASSERT_EQ(postPot(services.serve.url(), "name=Game&add=4321&isJackpot=False"), "100004321");
    const double before = s.m().money;
    // The scene's own first exchange is over: the next jackpot post is the claim.
    ASSERT_TRUE(
        s.eng.advanceUntil([] { return engine::net::WebClient::get().activeCount() == 0; }, 30));
    services.lose = true;
    winThePot(s);
    ASSERT_TRUE(s.eng.advanceUntil([&] { return services.proxy.lostCount() == 1; }, 30));
    services.lose = false;
    EXPECT_EQ(jackpotPaid(s.m()).entries, 0) << "no answer, no pay";
    ASSERT_TRUE(s.eng.advanceUntil([&] { return jackpotPaid(s.m()).entries > 0; }, 60))
        << "the claim is sent again";
    s.eng.advance(5);
    const auto paid = jackpotPaid(s.m());
    EXPECT_EQ(paid.entries, 1);
    EXPECT_EQ(paid.amount, 100004321) << "the first answer: the pot that the server paid";
    // The player is told, with the pot that was paid.
    auto* notice = engine::findObject("Canvas/JackpotNotice/Content");
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->activeInHierarchy());
    auto* text = engine::findObject("Canvas/JackpotNotice/Content/Card/Text");
    ASSERT_NE(text, nullptr);
    EXPECT_NE(text->getComponent<engine::Text>()->text.find("+100,004,321 coins"),
              std::string::npos)
        << text->getComponent<engine::Text>()->text;
    EXPECT_TRUE(storedJackpotClaims().empty());
    EXPECT_GE(s.m().money, before + 100004321);
    EXPECT_EQ(booksProblem(s.m()), "");
    EXPECT_EQ(postPot(services.serve.url(), "name=Game&add=0&isJackpot=False"), "100000000")
        << "the pot was paid and started again once";
}

TEST(SlotJackpotClaim, APlayerWhoLeavesBeforeTheAnswerIsPaidOnceOnComingBack) {
    ClaimServices services;
    SlotScene s;
    s.eng.scenes().registerScene(5, "Lobby", [](engine::Scene& sc) { buildLobbyScene(sc); });
    engine::net::WebClient::get().setFrameWait(0.02);
    ASSERT_EQ(postPot(services.serve.url(), "name=Game&add=777&isJackpot=False"), "100000777");
    // The scene's own first exchange is over: the next jackpot post is the claim.
    ASSERT_TRUE(
        s.eng.advanceUntil([] { return engine::net::WebClient::get().activeCount() == 0; }, 30));
    services.lose = true;
    winThePot(s);
    // The post is under way; the player leaves at once.
    s.eng.step();
    s.eng.scenes().loadScene("Lobby");
    s.eng.step();
    ASSERT_EQ(s.eng.scenes().activeScene()->name(), "Lobby");
    ASSERT_TRUE(s.eng.advanceUntil([&] { return services.proxy.lostCount() == 1; }, 30));
    services.lose = false;
    ASSERT_EQ(storedJackpotClaims().size(), 1u) << "the claim waits on the device";
    EXPECT_EQ(postPot(services.serve.url(), "name=Game&add=0&isJackpot=False"), "100000000")
        << "the server paid the pot";

    s.eng.scenes().loadScene("Game");
    s.eng.step();
    ASSERT_TRUE(s.eng.advanceUntil([&] { return storedJackpotClaims().empty(); }, 60));
    const auto paid = jackpotPaid(s.m());
    EXPECT_EQ(paid.entries, 1);
    EXPECT_EQ(paid.amount, 100000777);
    EXPECT_EQ(booksProblem(s.m()), "");
}

TEST(SlotJackpotClaim, AClaimOutWhenTheAppQuitsIsSentAgainAtTheNextStartAndPaysOnce) {
    ClaimServices services;
    TempFolder device;
    {
        SlotScene s({.profileFolder = device.path()});
        engine::net::WebClient::get().setFrameWait(0.02);
        ASSERT_EQ(postPot(services.serve.url(), "name=Game&add=55&isJackpot=False"), "100000055");
        ASSERT_TRUE(s.eng.advanceUntil(
            [] { return engine::net::WebClient::get().activeCount() == 0; }, 30));
        services.lose = true;
        winThePot(s);
        ASSERT_TRUE(s.eng.advanceUntil([&] { return services.proxy.lostCount() == 1; }, 30));
        s.eng.quit();
    }
    services.lose = false;
    SlotScene s({.profileFolder = device.path()});
    engine::net::WebClient::get().setFrameWait(0.02);
    ASSERT_TRUE(s.eng.advanceUntil([&] { return storedJackpotClaims().empty(); }, 60))
        << "the stored claim is sent again at the start";
    const auto paid = jackpotPaid(s.m());
    EXPECT_EQ(paid.entries, 1);
    EXPECT_EQ(paid.amount, 100000055);
    EXPECT_EQ(booksProblem(s.m()), "");
}

}  // namespace
}  // namespace tarvolo::slots::testing
