// Cash-out faults against a real `tarvolo serve` on a loopback port: the
// atomic update refused by the server's rules, or the server stopped; the
// points come back, no history row is stored and the player is told; once
// the server takes writes again a new request succeeds, once.
#include <csignal>
#include <fstream>
#include <thread>

#include "app/game_controller.h"
#include "app/game_services.h"
#include "app_fixture.h"
#include "e2e/app_process.h"
#include "engine/device/application.h"
#include "sdk/db/http_call.h"
#include "sdk/share/native_share.h"
#include "wallet/cashout_controller.h"
#include "wallet/side_menu_controller.h"
#include "wallet/wallet_screens.h"

namespace tarvolo {
namespace {

namespace wp = walletpaths;

class WalletOnServer : public testing::AppTest {
  protected:
    void SetUp() override {
        setHistoryWritable(false);
        startServe(0);
        configureGameServices({url(), profile_.folder.string()});
        eng.scenes().loadScene(0);
        eng.step();
        ASSERT_TRUE(pump([&] {
            return object(signinpaths::googleButton).getComponent<engine::Button>()->interactable();
        }));
        tap(signinpaths::googleButton);
        ASSERT_TRUE(pump([&] { return active(signinpaths::emailField); }));
        object(signinpaths::emailField)
            .getComponent<engine::InputField>()
            ->setText("pat@example.com");
        object(signinpaths::nameField).getComponent<engine::InputField>()->setText("Pat");
        tap(signinpaths::createButton);
        ASSERT_TRUE(pump([&] { return inScene(1) && !active(mainpaths::waitPanel); }))
            << lastLines();
        ASSERT_TRUE(commit(Utils_::dbReference.child("Settings/" + uid())
                               .updateChildrenAsync({{"paypalEmail", "pat@paypal.example"}})));
        SideMenuController::Instance->points = 6000;
        SideMenuController::Instance->updatePointsUI();
        ASSERT_TRUE(commit(Utils_::userRecord(uid()).updateChildrenAsync({{"points", 6000}})));
    }
    void TearDown() override {
        // Every write the device queued reaches the server before the client goes, so no
        // unsettled write outlives the test.
        if (!serve_) startServe(port_);
        EXPECT_TRUE(pump([&] { return caughtUp(); }));
        // Back to the in-process services, so no client of the server outlives the test.
        sdk::db::Database::configureDefault({});
        sdk::auth::Auth::configureDefault({});
        sdk::auth::GoogleSignIn::configureDefault({});
        if (serve_) {
            serve_->signal(SIGTERM);
            serve_->finish();
        }
    }

    void setHistoryWritable(bool on) {
        std::ofstream(rules_) << R"({"rules": {
            "Users": {"$uid": {".read": "auth.uid == $uid", ".write": "auth.uid == $uid"}},
            "Settings": {"$uid": {".read": "auth.uid == $uid", ".write": "auth.uid == $uid"}},
            "ActivityLog": {"$uid": {".write": "auth.uid == $uid"}},
            "Controller": {".read": "auth != null"},
            "History": {"$uid": {".read": "auth.uid == $uid", ".write": )"
                              << (on ? R"("auth.uid == $uid")" : "false") << "}}}}";
    }
    void startServe(int port) {
        serve_ = std::make_unique<appe2e::Child>(std::vector<std::string>{
            "serve", "--data", tmp_ / "server", "--port", std::to_string(port), "--rules", rules_,
            "--log-level", "warn"});
        auto line = serve_->readUntil("listening on 127.0.0.1:");
        ASSERT_TRUE(line) << serve_->output();
        port_ = std::stoi(line->substr(line->find("127.0.0.1:") + 10));
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }

    // Runs frames until the condition holds; the server answers in real time, so the limit is
    // a generous real-time safety net, not a timing check.
    bool pump(const std::function<bool()>& condition) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!condition()) {
            if (std::chrono::steady_clock::now() > giveUp) return false;
            eng.step();
            std::this_thread::yield();
        }
        return true;
    }
    bool commit(engine::Task<void> t) {
        pump([&] { return t.isDone(); });
        return t.isCompleted();
    }
    // What the server holds (read through it, not from the device's view).
    boost::json::value serverValue(const std::string& path) {
        auto t = Utils_::dbReference.child(path).getValueAsync();
        pump([&] { return t.isDone(); });
        return t.isCompleted() ? t.result().value() : boost::json::value("<read failed>");
    }
    void openCashout() {
        tap("Canvas/Header/MenuButton");
        eng.advance(0.4);
        tap(wp::menuCashout);
        eng.advance(0.4);
    }
    // Taps $5 and runs until the request has ended; true when it succeeded.
    bool cashOut5() {
        tap(wp::cashout5);
        pump([&] { return !active(wp::cashoutLoading); });
        return active(wp::successMsg);
    }
    double points() { return SideMenuController::Instance->points; }
    // The device is talking to the server again and has sent what it queued meanwhile.
    bool caughtUp() {
        auto& db = sdk::db::Database::defaultInstance();
        return db.isConnected() && db.pendingWriteCount() == 0;
    }
    // True once a write to the history goes through (the server has reloaded its rules).
    bool historyWritable() {
        auto probe = Utils_::dbReference.child("History/" + uid() + "/probe");
        if (!commit(probe.setValueAsync(1))) return false;
        return commit(probe.removeValueAsync());
    }

    appe2e::Folder tmp_;
    std::string rules_ = tmp_ / "rules.json";
    std::unique_ptr<appe2e::Child> serve_;
    int port_ = 0;
};

TEST_F(WalletOnServer, ARefusedUpdatePutsThePointsBackAndTheNextRequestSucceedsOnce) {
    openCashout();
    EXPECT_FALSE(cashOut5());
    EXPECT_TRUE(active(wp::cashoutFailed));
    EXPECT_EQ(text(wp::cashoutFailedText), CashoutController::storeFailedText);
    EXPECT_EQ(points(), 6000);
    EXPECT_EQ(text(mainpaths::pointsText), "Points : 6000");
    EXPECT_TRUE(serverValue("History/" + uid()).is_null());
    EXPECT_EQ(serverValue("Users/" + uid() + "/points").to_number<double>(), 6000);
    EXPECT_TRUE(serverValue("Users/" + uid() + "/cashoutRequest").is_null())
        << "nothing of the update was applied";
    tap("Canvas/Wallet/CashoutPanel/FailedDialog/Card/OkButton");

    // The operator mends the rules; the server reloads them.
    setHistoryWritable(true);
    serve_->signal(SIGHUP);
    ASSERT_TRUE(pump([&] { return historyWritable(); }));
    ASSERT_TRUE(cashOut5()) << lastLines();
    EXPECT_EQ(points(), 1000);
    const auto history = serverValue("History/" + uid());
    ASSERT_EQ(keysOf(history).size(), 1u) << boost::json::serialize(history);
    EXPECT_EQ(history.as_object().begin()->value().at("paymentAmount"), "$5");
    EXPECT_EQ(serverValue("Users/" + uid() + "/points").to_number<double>(), 1000);
    tap("Canvas/Wallet/CashoutPanel/SuccessMsgPanel/Card/OkButton");
    SideMenuController::Instance->points = 5000;
    EXPECT_FALSE(cashOut5()) << "one request a day";
    EXPECT_TRUE(active(wp::errorHistoryDialog))
        << active(wp::cashoutFailed) << text(wp::cashoutFailedText) << lastLines();
    EXPECT_EQ(serverValue("Users/" + uid() + "/points").to_number<double>(), 1000);
}

TEST_F(WalletOnServer, WithTheServerStoppedNothingIsLostAndTheRequestSucceedsOnceItIsBack) {
    setHistoryWritable(true);
    serve_->signal(SIGHUP);
    ASSERT_TRUE(pump([&] { return historyWritable(); }));
    openCashout();
    const int port = port_;
    serve_->signal(SIGKILL);
    serve_->finish();
    serve_.reset();
    EXPECT_FALSE(cashOut5());
    EXPECT_TRUE(active(wp::cashoutFailed));
    EXPECT_EQ(points(), 6000);
    EXPECT_EQ(text(mainpaths::pointsText), "Points : 6000");
    tap("Canvas/Wallet/CashoutPanel/FailedDialog/Card/OkButton");

    startServe(port);
    EXPECT_TRUE(serverValue("History/" + uid()).is_null());
    ASSERT_TRUE(pump([&] { return caughtUp(); })) << lastLines();
    ASSERT_TRUE(cashOut5()) << text(wp::cashoutFailedText) << "\n" << lastLines();
    EXPECT_EQ(points(), 1000);
    EXPECT_EQ(keysOf(serverValue("History/" + uid())).size(), 1u);
    EXPECT_EQ(serverValue("Users/" + uid() + "/points").to_number<double>(), 1000);
}

TEST_F(WalletOnServer, TheInvitePanelGetsANewShortLinkEachTimeAndSharesItThroughTheClipboard) {
    sdk::share::NativeShare::clearHistory();
    auto& share = *object(wp::inviteButton).getComponent<engine::Button>();
    std::vector<std::string> links;
    for (int i = 0; i < 2; ++i) {
        tap("Canvas/Header/MenuButton");
        eng.advance(0.4);
        // The entry's click, checked before any frame could deliver the link.
        object(wp::menuInvite).getComponent<engine::Button>()->click();
        EXPECT_TRUE(active(wp::invitePanel));
        EXPECT_FALSE(share.interactable()) << "no sharing before the link has arrived";
        ASSERT_TRUE(pump([&] { return share.interactable(); })) << lastLines();
        eng.advance(0.4);  // the menu has slid shut
        links.push_back(object(wp::inviteUrlField).getComponent<engine::InputField>()->text());
        EXPECT_EQ(links.back().rfind(url() + "/l/", 0), 0u) << links.back();
        EXPECT_EQ(links.back().size(), url().size() + 3 + 24);
        EXPECT_TRUE(logged("Generated short link " + links.back()));
        tap(wp::inviteButton);
        ASSERT_EQ(sdk::share::NativeShare::history().size(), size_t(i + 1));
        const auto& shared = sdk::share::NativeShare::history().back();
        EXPECT_EQ(shared.title, "Tarvolo - Earn Money Game");
        EXPECT_EQ(shared.subject, "Tarvolo - Earn Money");
        EXPECT_EQ(shared.text,
                  "Hi, my friend I found a game where you can earn extra money \n" + links.back());
        EXPECT_EQ(engine::Application::get().clipboardText(), shared.text);
        tap("Canvas/Wallet/InvitePanel/Card/CloseButton");
    }
    EXPECT_NE(links[0], links[1]);
    // Both lead to the same invitation, which does not name the player.
    for (const auto& link : links) {
        sdk::detail::HttpCall call;
        call.url = link;
        auto reply = sdk::detail::httpCall(call);
        EXPECT_EQ(reply.status, 302);
        EXPECT_EQ(reply.headers["location"], url() + "/l/mVFa/?invitedby=tarvolo");
    }

    // Without the service the button stays disabled for that opening.
    serve_->signal(SIGTERM);
    serve_->finish();
    serve_.reset();
    tap("Canvas/Header/MenuButton");
    eng.advance(0.4);
    tap(wp::menuInvite);
    ASSERT_TRUE(pump([&] { return logged("GetShortLinkAsync encountered an error: "); }));
    EXPECT_FALSE(share.interactable());
    EXPECT_EQ(object(wp::inviteUrlField).getComponent<engine::InputField>()->text(), links[1]);
}

}  // namespace
}  // namespace tarvolo
