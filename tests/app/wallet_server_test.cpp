// Cash-out faults against a real `tarvolo serve` on a loopback port, reached
// through a loopback proxy that injects them: the atomic update refused by the
// server's rules, its reply lost on the way, or the server stopped while the
// request is on its way. The device ends up showing what the server holds:
// either the request stands (once) or the points are back with no history row
// and the player is told; once the server takes writes again a new request
// succeeds, once.
#include <condition_variable>
#include <csignal>
#include <fstream>
#include <mutex>
#include <thread>

#include "app/game_controller.h"
#include "app/game_services.h"
#include "app_fixture.h"
#include "backend/record_keys.h"
#include "database_clock_pacer.h"
#include "e2e/app_process.h"
#include "e2e/loopback_proxy.h"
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
        startServe();
        proxy_ = std::make_unique<e2e::LoopbackProxy>(
            port_, [this](const std::string& head) { return filter(head); });
        configureGameServices({url(), profile_.folder.string()});
        // Writes kept while the server is away answer their callers after a second (at the
        // next attempt to send them, so the attempts are kept close together too), of the
        // engine's fixed clock: the client's timers move with the frames the test steps.
        sdk::db::DatabaseOptions db;
        db.url = url();
        db.deviceDir = servicesDeviceDir(profile_.folder.string());
        db.unacknowledgedWriteSeconds = 1;
        db.maxBackoffSeconds = 0.5;
        db.clock = dbClock_.clock();
        sdk::db::Database::configureDefault(db);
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
        object(signinpaths::passwordField)
            .getComponent<engine::InputField>()
            ->setText(testing::kTestPassword);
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
        release();
        // Every write the device queued reaches the server before the client goes, so no
        // unsettled write outlives the test.
        if (!serve_) startServe();
        EXPECT_TRUE(pump([&] { return caughtUp(); }));
        // Back to the in-process services, so no client of the server outlives the test.
        sdk::db::Database::configureDefault({});
        sdk::auth::Auth::configureDefault({});
        sdk::auth::GoogleSignIn::configureDefault({});
        if (serve_) {
            serve_->signal(SIGTERM);
            serve_->finish();
        }
        proxy_.reset();
    }

    // What the proxy does with the next cash-out (the one atomic update at the database's root).
    enum class Fault { None, DropReply, DropReplyAndFailReadBack, Hold };
    int filter(const std::string& head) {
        if (head.rfind("PATCH /.json", 0) == 0) {
            switch (nextCashout_.exchange(Fault::None)) {
                case Fault::None:
                    break;
                case Fault::DropReply:
                    return e2e::LoopbackProxy::kLoseReply;
                case Fault::DropReplyAndFailReadBack:
                    failReadBack_ = true;
                    return e2e::LoopbackProxy::kLoseReply;
                case Fault::Hold: {
                    std::unique_lock lock(holdMutex_);
                    holding_ = true;
                    released_.wait(lock, [&] { return release_; });
                    return 0;
                }
            }
        }
        if (head.rfind("GET /History/", 0) == 0 && failReadBack_.exchange(false)) return 503;
        return 0;
    }
    bool holding() {
        std::lock_guard lock(holdMutex_);
        return holding_;
    }
    void release() {
        std::lock_guard lock(holdMutex_);
        release_ = true;
        released_.notify_all();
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
    // Starts the server on a port of its own choosing (a restarted one too, so no port reuse
    // can fail), and points the proxy at it.
    void startServe() {
        serve_ = std::make_unique<appe2e::Child>(
            std::vector<std::string>{"serve", "--data", tmp_ / "server", "--port", "0", "--rules",
                                     rules_, "--log-level", "warn"});
        auto line = serve_->readUntil("listening on 127.0.0.1:");
        ASSERT_TRUE(line) << serve_->output();
        port_ = std::stoi(line->substr(line->find("127.0.0.1:") + 10));
        if (!proxy_) return;
        proxy_->setServerPort(port_);
        // The device learns that the network is back (as a phone's reachability change tells
        // it), instead of waiting out a back-off that failures while it was away let grow to
        // half a minute.
        sdk::db::Database::defaultInstance().goOnline();
    }
    void stopServe() {
        serve_->signal(SIGKILL);
        serve_->finish();
        serve_.reset();
    }
    // The device, the link service's links and the test's own calls all go through the proxy.
    std::string url() const { return proxy_->url(); }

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
    // What the server holds (read through it, not from the device's view; a read that fails
    // while the device reconnects is made again).
    boost::json::value serverValue(const std::string& path) {
        boost::json::value value = "<read failed>";
        pump([&] {
            auto t = Utils_::dbReference.child(path).getValueAsync();
            pump([&] { return t.isDone(); });
            if (t.isCompleted()) value = t.result().value();
            return t.isCompleted();
        });
        return value;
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

    // The stored request's History record (null when none), after checking it is the only one.
    boost::json::value onlyRecord() {
        const auto history = serverValue("History/" + uid());
        if (history.is_null()) return nullptr;
        EXPECT_EQ(keysOf(history).size(), 1u) << boost::json::serialize(history);
        return history.as_object().begin()->value();
    }
    double serverPoints() { return serverValue("Users/" + uid() + "/points").to_number<double>(); }
    void makeHistoryWritable() {
        setHistoryWritable(true);
        serve_->signal(SIGHUP);
        ASSERT_TRUE(pump([&] { return historyWritable(); }));
    }

    testsupport::DatabaseClockPacer dbClock_{eng};
    appe2e::Folder tmp_;
    std::string rules_ = tmp_ / "rules.json";
    std::unique_ptr<appe2e::Child> serve_;
    int port_ = 0;
    std::unique_ptr<e2e::LoopbackProxy> proxy_;
    std::atomic<Fault> nextCashout_{Fault::None};
    std::atomic<bool> failReadBack_{false};
    std::mutex holdMutex_;
    std::condition_variable released_;
    bool holding_ = false, release_ = false;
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
    makeHistoryWritable();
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

TEST_F(WalletOnServer, ARequestWhoseReplyWasLostIsRecognisedAndStandsOnce) {
    makeHistoryWritable();
    openCashout();
    nextCashout_ = Fault::DropReply;
    ASSERT_TRUE(cashOut5()) << text(wp::cashoutFailedText) << "\n" << lastLines();
    EXPECT_EQ(proxy_->lostCount(), 1) << "the server answered, the device never heard it";
    EXPECT_TRUE(logged("is on the server after all"));
    EXPECT_EQ(points(), 1000) << "debited once, not restored";
    EXPECT_EQ(text(mainpaths::pointsText), "Points : 1000");
    const auto record = onlyRecord();
    ASSERT_TRUE(record.is_object());
    EXPECT_EQ(record.at("paymentAmount"), "$5");
    EXPECT_EQ(record.at("status"), "Pending");
    EXPECT_EQ(record.at("requestId").as_string().size(), 32u);
    EXPECT_EQ(serverPoints(), 1000);
    tap("Canvas/Wallet/CashoutPanel/SuccessMsgPanel/Card/OkButton");
    SideMenuController::Instance->points = 5000;
    EXPECT_FALSE(cashOut5()) << "one request a day";
    EXPECT_TRUE(active(wp::errorHistoryDialog));
}

TEST_F(WalletOnServer, ALostReplyThatCannotBeCheckedIsWithdrawnSoTheServerHoldsWhatTheDeviceShows) {
    makeHistoryWritable();
    openCashout();
    nextCashout_ = Fault::DropReplyAndFailReadBack;
    EXPECT_FALSE(cashOut5());
    EXPECT_EQ(proxy_->lostCount(), 1);
    EXPECT_TRUE(active(wp::cashoutFailed));
    EXPECT_EQ(text(wp::cashoutFailedText), CashoutController::unconfirmedText);
    EXPECT_EQ(points(), 6000);
    EXPECT_EQ(text(mainpaths::pointsText), "Points : 6000");
    // The server had applied it; the withdrawal, sent in order, takes it back.
    ASSERT_TRUE(pump([&] { return caughtUp(); })) << lastLines();
    EXPECT_TRUE(serverValue("History/" + uid()).is_null());
    EXPECT_EQ(serverPoints(), 6000);
    tap("Canvas/Wallet/CashoutPanel/FailedDialog/Card/OkButton");

    ASSERT_TRUE(cashOut5()) << text(wp::cashoutFailedText) << "\n" << lastLines();
    EXPECT_EQ(points(), 1000);
    EXPECT_EQ(onlyRecord().at("paymentAmount"), "$5");
    EXPECT_EQ(serverPoints(), 1000);
}

TEST_F(WalletOnServer,
       WithTheServerStoppedMidRequestNothingIsLostAndTheRequestSucceedsOnceItIsBack) {
    makeHistoryWritable();
    openCashout();
    nextCashout_ = Fault::Hold;
    tap(wp::cashout5);
    ASSERT_TRUE(pump([&] { return holding(); })) << lastLines();
    EXPECT_TRUE(active(wp::cashoutLoading)) << "the request is on its way";
    stopServe();
    release();
    ASSERT_TRUE(pump([&] { return !active(wp::cashoutLoading); })) << lastLines();
    EXPECT_FALSE(active(wp::successMsg));
    EXPECT_TRUE(active(wp::cashoutFailed));
    EXPECT_EQ(text(wp::cashoutFailedText), CashoutController::unconfirmedText);
    EXPECT_EQ(points(), 6000);
    EXPECT_EQ(text(mainpaths::pointsText), "Points : 6000");
    tap("Canvas/Wallet/CashoutPanel/FailedDialog/Card/OkButton");

    startServe();
    ASSERT_TRUE(pump([&] { return caughtUp(); })) << lastLines();
    EXPECT_TRUE(serverValue("History/" + uid()).is_null());
    EXPECT_EQ(serverPoints(), 6000);
    ASSERT_TRUE(cashOut5()) << text(wp::cashoutFailedText) << "\n" << lastLines();
    EXPECT_EQ(points(), 1000);
    EXPECT_EQ(onlyRecord().at("paymentAmount"), "$5");
    EXPECT_EQ(serverPoints(), 1000);
}

TEST_F(WalletOnServer, AHistoryThatCannotBeReadRefusesTheRequestAndTheDaysRecordStays) {
    makeHistoryWritable();
    const std::string today = keys::historyDayKey(engine::DateTime::now());
    ASSERT_TRUE(commit(Utils_::dbReference.child("History/" + uid() + "/" + today)
                           .setValueAsync({{"paymentAmount", "$10"}, {"status", "Paid"}})));
    openCashout();
    failReadBack_ = true;  // the next read of the history fails
    EXPECT_FALSE(cashOut5());
    EXPECT_TRUE(active(wp::cashoutFailed));
    EXPECT_EQ(text(wp::cashoutFailedText), CashoutController::historyReadFailedText);
    EXPECT_EQ(proxy_->refusedCount(), 1);
    EXPECT_EQ(points(), 6000);
    EXPECT_EQ(onlyRecord().at("paymentAmount"), "$10") << "the day's record is not replaced";
    EXPECT_EQ(serverPoints(), 6000);
}

TEST_F(WalletOnServer, ARedemptionMadeWhileTheServerIsAwayStandsAndReachesItWhenItIsBack) {
    auto& gc = *GameController::Instance;
    gc.currentTokens = gc.tokenD = 100000;
    stopServe();
    tap(mainpaths::redeemButton);
    object(wp::tokenField).getComponent<engine::InputField>()->setText("100000");
    tap(wp::redeemButton);
    ASSERT_TRUE(active(wp::gotPointsPanel));
    const double credited = points();
    EXPECT_GT(credited, 6000);
    // The write answers that it is kept for the server: the redemption is not undone.
    ASSERT_TRUE(pump([&] { return logged("redemption kept for the server"); })) << lastLines();
    EXPECT_EQ(points(), credited);
    EXPECT_EQ(gc.currentTokens, 0);
    EXPECT_EQ(text(wp::gotPointsText).rfind("You got ", 0), 0u) << text(wp::gotPointsText);

    startServe();
    ASSERT_TRUE(pump([&] { return caughtUp(); })) << lastLines();
    EXPECT_EQ(serverPoints(), credited);
    EXPECT_EQ(serverValue("Users/" + uid() + "/tokens").to_number<std::int64_t>(), 0);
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
    stopServe();
    tap("Canvas/Header/MenuButton");
    eng.advance(0.4);
    tap(wp::menuInvite);
    ASSERT_TRUE(pump([&] { return logged("GetShortLinkAsync encountered an error: "); }));
    EXPECT_FALSE(share.interactable());
    EXPECT_EQ(object(wp::inviteUrlField).getComponent<engine::InputField>()->text(), links[1]);
}

}  // namespace
}  // namespace tarvolo
