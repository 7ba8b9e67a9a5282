// Updates that must land now (a cash-out's debit with its record): several
// records in one atomic update, applied by the server at once or not at all,
// never kept in the journal for later.
#include <gtest/gtest.h>

#include <fstream>

#include "database_clock_pacer.h"
#include "db_client_fixture.h"
#include "engine/core/engine.h"
#include "sdk/db/database.h"
#include "server/treedb/tree_db.h"
#include "test_support.h"

namespace {
using namespace sdk::db;

// (Instantiated over both backends with the other DbClient cases.)
TEST_P(DbClient, AnUpdateDueNowChangesSeveralRecordsInOneStep) {
    const std::string user = "Users/" + uid(), history = "History/" + uid();
    ASSERT_TRUE(await(root().child(user).setValueAsync(boost::json::object{{"points", 6000}})));
    std::vector<std::string> seen;  // the history node, as a listener sees it
    auto h = root().child(history).addValueChangedListener([&](const ValueChangedEventArgs& a) {
        seen.push_back(a.snapshot.exists() ? a.snapshot.getRawJsonValue() : "<absent>");
    });
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));
    auto t = root().updateChildrenNowAsync(
        {{user + "/points", 1000},
         {user + "/cashoutRequest", true},
         {history + "/22 Dec 2026",
          boost::json::object{{"paymentAmount", "$5"}, {"status", "Pending"}}}});
    ASSERT_TRUE(await(t)) << t.error();
    settle();
    auto record = awaitValue(root().child(user).getValueAsync());
    ASSERT_TRUE(record);
    EXPECT_EQ(record->child("points").valueText(), "1000");
    EXPECT_EQ(record->child("cashoutRequest").valueText(), "True");
    EXPECT_EQ(seen.back(), R"({"22 Dec 2026":{"paymentAmount":"$5","status":"Pending"}})");
    EXPECT_EQ(seen.size(), 2u) << "one change, not one per key";
    root().child(history).removeValueChangedListener(h);
    EXPECT_EQ(db_->pendingWriteCount(), 0u);
}

class WriteNow : public ::testing::Test {
  protected:
    void SetUp() override { engine::Dispatcher::main().clear(); }
    void TearDown() override {
        db_.reset();
        server_.reset();
        engine::Dispatcher::main().clear();
    }
    void startServer(server::ServeOptions options = {}) {
        options.dataDir = data_.str() + "/server";
        std::string error;
        // The tests that stop the server start it again on its port, which no other socket
        // may take meanwhile.
        server_ = options.port == 0 ? testsupport::startRestartable(options, &error)
                                    : server::Server::start(options, &error);
        ASSERT_TRUE(server_) << error;
        user_ = testsupport::signUp(*server_, "ana@example.com");
        DatabaseOptions o;
        o.url = server_->url();
        o.deviceDir = data_.str() + "/device";
        o.minBackoffSeconds = 0.05;
        o.maxBackoffSeconds = 0.2;
        // The client's clock runs in frames, far faster than the real time a server restart
        // takes: no write here may fault for being unacknowledged while the server is away.
        o.unacknowledgedWriteSeconds = 1e6;
        o.clock = clock_.clock();
        db_ = Database::open(o, std::make_shared<testsupport::TestTokens>(*server_, user_));
    }
    bool pumpUntil(const std::function<bool()>& pred) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine_.step();
            std::this_thread::yield();
        }
        return true;
    }
    std::string serverValue(const std::string& path) {
        return treedb::serializeSorted(server_->database().read(*treedb::Path::parse(path)).value);
    }
    std::map<std::string, boost::json::value> cashout() {
        return {{"Users/" + user_.uid + "/points", 0},
                {"History/" + user_.uid + "/22 Dec 2026",
                 boost::json::object{{"paymentAmount", "$5"}, {"status", "Pending"}}}};
    }

    engine::Engine engine_;
    testsupport::DatabaseClockPacer clock_{engine_};  // the client's timers run in frames
    testsupport::TempDir data_;
    std::unique_ptr<server::Server> server_;
    testsupport::SignedInUser user_;
    std::shared_ptr<Database> db_;
};

TEST_F(WriteNow, ARefusedPathRefusesTheWholeUpdateAndTheLocalViewRollsBack) {
    auto rules = data_.str() + "/rules.json";
    std::ofstream(rules) << R"({"rules": {
        "Users": {"$uid": {".read": "auth.uid == $uid", ".write": "auth.uid == $uid"}},
        "History": {"$uid": {".read": "auth.uid == $uid", ".write": false}}}})";
    startServer({.rulesFile = rules});
    auto points = db_->rootReference().child("Users/" + user_.uid + "/points");
    ASSERT_TRUE(pumpUntil([&, t = points.setValueAsync(5000)] { return t.isDone(); }));
    auto t = db_->rootReference().updateChildrenNowAsync(cashout());
    ASSERT_TRUE(pumpUntil([&] { return t.isDone(); }));
    EXPECT_TRUE(t.isFaulted());
    EXPECT_NE(t.error().find("Permission denied"), std::string::npos) << t.error();
    EXPECT_EQ(serverValue("Users/" + user_.uid + "/points"), "5000");
    EXPECT_EQ(serverValue("History/" + user_.uid), "null");
    auto local = points.getValueAsync();
    ASSERT_TRUE(pumpUntil([&] { return local.isDone(); }));
    EXPECT_EQ(local.result().valueText(), "5000") << "the device no longer shows the debit";
}

TEST_F(WriteNow, WithTheServerAwayItFaultsAtOnceAndIsNeverSentLater) {
    startServer();
    // Asked to stay offline: refused before anything is queued.
    db_->goOffline();
    auto offline = db_->rootReference().updateChildrenNowAsync(cashout());
    ASSERT_TRUE(pumpUntil([&] { return offline.isDone(); }));
    EXPECT_TRUE(offline.isFaulted());
    EXPECT_EQ(db_->pendingWriteCount(), 0u);
    db_->goOnline();

    // The server stops: the attempt fails, and nothing of it lands when the server is back.
    const auto port = server_->port();
    server_->stop();
    auto t = db_->rootReference().updateChildrenNowAsync(cashout());
    ASSERT_TRUE(pumpUntil([&] { return t.isDone(); }));
    EXPECT_TRUE(t.isFaulted());
    EXPECT_NE(t.error().find("unreachable"), std::string::npos) << t.error();
    EXPECT_EQ(db_->pendingWriteCount(), 0u);
    // An ordinary write made meanwhile waits for the server, and a write due now behind it
    // cannot pass it.
    auto later = db_->rootReference().child("Users/" + user_.uid + "/spins").setValueAsync(3);
    auto behind = db_->rootReference().updateChildrenNowAsync(cashout());
    ASSERT_TRUE(pumpUntil([&] { return behind.isDone(); }));
    EXPECT_TRUE(behind.isFaulted());

    server::ServeOptions options;
    options.dataDir = data_.str() + "/server";
    options.port = port;
    std::string error;
    server_ = server::Server::start(options, &error);
    ASSERT_TRUE(server_) << error;
    ASSERT_TRUE(pumpUntil([&] { return later.isDone(); }));
    EXPECT_TRUE(later.isCompleted());
    EXPECT_EQ(serverValue("History/" + user_.uid), "null");
    EXPECT_EQ(serverValue("Users/" + user_.uid), R"({"spins":3})");
    // Back: the next one lands, once.
    auto again = db_->rootReference().updateChildrenNowAsync(cashout());
    ASSERT_TRUE(pumpUntil([&] { return again.isDone(); }));
    EXPECT_TRUE(again.isCompleted()) << again.error();
    EXPECT_EQ(serverValue("History/" + user_.uid),
              R"({"22 Dec 2026":{"paymentAmount":"$5","status":"Pending"}})");
}

}  // namespace
