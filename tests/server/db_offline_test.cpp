// What players rely on when the server is away: writes show at once, wait in the device's
// journal (across restarts), land once when the server is back, and roll back when refused.
#include <gtest/gtest.h>

#include <fstream>

#include "database_clock_pacer.h"
#include "engine/core/engine.h"
#include "loopback_port.h"
#include "sdk/db/database.h"
#include "server/treedb/tree_db.h"
#include "test_support.h"

namespace {
using namespace sdk::db;

class Offline : public ::testing::Test {
  protected:
    // The clients' clock runs with the frames, which a test steps far faster than real time
    // while it waits for the server: a write waits for its answer without a bound unless the
    // test asks for one.
    static constexpr double kNeverDue = 1e9;
    void SetUp() override { engine::Dispatcher::main().clear(); }
    void TearDown() override { engine::Dispatcher::main().clear(); }

    void startServer(server::ServeOptions options = {}) {
        options.dataDir = data_.str() + "/server";
        std::string error;
        // The tests that stop the server start it again on its port, which no other socket
        // may take meanwhile.
        server_ = options.port == 0 ? testsupport::startRestartable(options, &error)
                                    : server::Server::start(options, &error);
        ASSERT_TRUE(server_) << error;
    }
    std::shared_ptr<Database> device(const std::string& url, const testsupport::SignedInUser& user,
                                     const std::string& name = "device",
                                     double unacknowledgedWriteSeconds = kNeverDue) {
        DatabaseOptions o;
        o.url = url;
        o.deviceDir = data_.str() + "/" + name;
        o.minBackoffSeconds = 0.05;
        o.maxBackoffSeconds = 0.2;
        o.unacknowledgedWriteSeconds = unacknowledgedWriteSeconds;
        o.clock = clock_.clock();
        return Database::open(o, std::make_shared<testsupport::TestTokens>(*server_, user));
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

    engine::Engine engine_;
    testsupport::DatabaseClockPacer clock_{engine_};  // the clients' timers run in frames
    testsupport::TempDir data_;
    std::unique_ptr<server::Server> server_;
};

TEST_F(Offline, AWriteShowsAtOnceAndLandsWhenTheServerIsBack) {
    startServer();
    auto ana = testsupport::signUp(*server_, "ana@example.com");
    auto db = device(server_->url(), ana);
    auto spins = db->rootReference().child("Users/" + ana.uid + "/spins");
    std::vector<std::string> seen;
    spins.addValueChangedListener(
        [&](const ValueChangedEventArgs& a) { seen.push_back(a.snapshot.valueText()); });
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));

    db->goOffline();
    auto write = spins.setValueAsync(5);
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 2; }));  // the local view, before any server
    EXPECT_EQ(seen[1], "5");
    EXPECT_FALSE(write.isDone());
    EXPECT_EQ(db->pendingWriteCount(), 1u);
    // A read needs the server: offline it fails rather than answer with the local view.
    auto read = spins.getValueAsync();
    ASSERT_TRUE(pumpUntil([&] { return read.isDone(); }));
    EXPECT_TRUE(read.isFaulted());
    EXPECT_EQ(serverValue("Users/" + ana.uid + "/spins"), "null");

    db->goOnline();
    ASSERT_TRUE(pumpUntil([&] { return write.isDone(); }));
    EXPECT_TRUE(write.isCompleted());
    EXPECT_EQ(serverValue("Users/" + ana.uid + "/spins"), "5");
    EXPECT_EQ(seen.size(), 2u);  // the acknowledgement changes nothing the listener sees
}

TEST_F(Offline, ARefusedWriteFaultsAndTheLocalViewRollsBack) {
    auto rules = data_.str() + "/rules.json";
    std::ofstream(rules) << R"({"rules": {"Users": {".read": "auth != null",
                                "$uid": {".write": "auth.uid == $uid"}}}})";
    startServer({.rulesFile = rules});
    auto ana = testsupport::signUp(*server_, "ana@example.com");
    auto bo = testsupport::signUp(*server_, "bo@example.com");
    auto db = device(server_->url(), ana);
    auto theirs = db->rootReference().child("Users/" + bo.uid + "/spins");
    std::vector<std::string> seen;
    theirs.addValueChangedListener([&](const ValueChangedEventArgs& a) {
        seen.push_back(a.snapshot.exists() ? a.snapshot.valueText() : "<absent>");
    });
    ASSERT_TRUE(pumpUntil([&] { return seen.size() == 1; }));
    auto write = theirs.setValueAsync(99);
    ASSERT_TRUE(pumpUntil([&] { return write.isDone() && seen.size() == 3; }));
    EXPECT_TRUE(write.isFaulted());
    EXPECT_NE(write.error().find("Permission denied"), std::string::npos) << write.error();
    EXPECT_EQ(seen, (std::vector<std::string>{"<absent>", "99", "<absent>"}));
    EXPECT_EQ(serverValue("Users/" + bo.uid), "null");
}

TEST_F(Offline, TheJournalSurvivesARestartAndEachWriteLandsOnce) {
    startServer();
    auto ana = testsupport::signUp(*server_, "ana@example.com");
    std::string record = "Users/" + ana.uid;
    {
        auto db = device(server_->url(), ana);
        db->goOffline();
        for (int i = 1; i <= 3; ++i)
            db->rootReference().child(record).updateChildrenAsync(
                {{"spins", i}, {"log/" + std::to_string(i), true}});
        EXPECT_EQ(db->pendingWriteCount(), 3u);
    }  // the game closes with three writes unsent
    // It starts again while the server is away, so nothing it loaded can have gone out yet.
    const auto url = server_->url();
    const uint16_t port = server_->port();
    // Counted before the stop: the device's sender runs on a thread of its own, whose first
    // attempt can come after the server is back, before the test would look.
    const uint64_t before = server_->database().stats().appliedSeq;
    server_->stop();
    testsupport::PortHold hold(port);  // no other test takes the port meanwhile
    auto db = device(url, ana);
    EXPECT_EQ(db->pendingWriteCount(), 3u);
    server::ServeOptions options;
    options.port = port;
    startServer(options);
    ASSERT_TRUE(pumpUntil([&] { return db->pendingWriteCount() == 0; }));
    EXPECT_EQ(serverValue(record), R"({"log":{"1":true,"2":true,"3":true},"spins":3})");
    EXPECT_EQ(server_->database().stats().appliedSeq - before, 3u);
}

TEST_F(Offline, AClientStartedWhileTheServerIsDownPlaysOnAndSyncsLater) {
    startServer();
    auto ana = testsupport::signUp(*server_, "ana@example.com");
    std::string record = "Users/" + ana.uid;
    ASSERT_TRUE(server_->database()
                    .writeAndWait(treedb::WriteRequest::set(
                        *treedb::Path::parse(record + "/greeting"), "from the server"))
                    .ok());
    uint16_t port = server_->port();
    std::string url = server_->url();
    auto keys = data_.str() + "/server";
    server_->stop();
    testsupport::PortHold hold(port);  // no other test takes the port meanwhile

    // The server is down: listeners see the (empty) local view, reads fail, writes wait.
    auto db = device(url, ana);
    std::vector<std::string> greeting;
    db->rootReference()
        .child(record + "/greeting")
        .addValueChangedListener([&](const ValueChangedEventArgs& a) {
            greeting.push_back(a.snapshot.exists() ? a.snapshot.valueText() : "<absent>");
        });
    auto read = db->rootReference().child(record).getValueAsync();
    ASSERT_TRUE(pumpUntil([&] { return read.isDone() && greeting.size() == 1; }));
    ASSERT_TRUE(read.isFaulted());
    EXPECT_NE(read.error().find("unreachable"), std::string::npos) << read.error();
    EXPECT_EQ(greeting[0], "<absent>");
    auto write = db->rootReference().child(record).updateChildrenAsync({{"spins", 2}});
    for (int i = 0; i < 10; ++i) engine_.step();
    EXPECT_FALSE(write.isDone());

    // Back on the same port with the same data.
    server::ServeOptions options;
    options.dataDir = keys;
    options.port = port;
    std::string error;
    server_ = server::Server::start(options, &error);
    ASSERT_TRUE(server_) << error;
    ASSERT_TRUE(pumpUntil([&] { return write.isDone() && greeting.size() == 2; }));
    EXPECT_TRUE(write.isCompleted()) << write.error();
    EXPECT_EQ(greeting[1], "from the server");
    EXPECT_EQ(serverValue(record + "/spins"), "2");
}

TEST_F(Offline, AWriteTheUnreachableServerCannotTakeAnswersInBoundedTimeAndStillLandsLater) {
    startServer();
    auto ana = testsupport::signUp(*server_, "ana@example.com");
    const std::string record = "Users/" + ana.uid;
    uint16_t port = server_->port();
    auto keys = data_.str() + "/server";
    auto db = device(server_->url(), ana, "device", 5);
    server_->stop();
    testsupport::PortHold hold(port);  // no other test takes the port meanwhile

    auto write = db->rootReference().child(record).updateChildrenAsync({{"isOnline", true}});
    // Attempts fail meanwhile, but the caller waits out the bound before it hears.
    engine_.advance(4.5);
    EXPECT_FALSE(write.isDone());
    ASSERT_TRUE(pumpUntil([&] { return write.isDone(); }));
    EXPECT_GE(engine_.time().unscaledTime + engine::kTimeEpsilon, 5.0);
    ASSERT_TRUE(write.isFaulted());
    EXPECT_NE(write.error().find("unreachable"), std::string::npos) << write.error();
    EXPECT_NE(write.error().find("kept"), std::string::npos) << write.error();
    EXPECT_EQ(db->pendingWriteCount(), 1u);

    server::ServeOptions options;
    options.dataDir = keys;
    options.port = port;
    std::string error;
    server_ = server::Server::start(options, &error);
    ASSERT_TRUE(server_) << error;
    ASSERT_TRUE(pumpUntil([&] { return db->pendingWriteCount() == 0; }));
    EXPECT_EQ(serverValue(record + "/isOnline"), "true");
}

}  // namespace
