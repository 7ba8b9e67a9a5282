// The remote database client keeps the server's order of writes across its connections: each
// listened path has an event stream of its own, so a stream can bring a value that is older
// than one another stream (or a write's acknowledgement) brought already. Such a value never
// replaces the newer one.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "e2e/loopback_proxy.h"
#include "engine/core/dispatcher.h"
#include "engine/core/engine.h"
#include "sdk/db/database.h"
#include "test_support.h"

namespace {

using sdk::db::ValueChangedEventArgs;

struct Remote {
    engine::Engine engine;
    testsupport::TempDir data;
    std::unique_ptr<server::Server> server;
    testsupport::SignedInUser user;

    Remote() {
        engine::Dispatcher::main().clear();
        server::ServeOptions options;
        options.dataDir = data.str() + "/server";
        std::string error;
        server = server::Server::start(options, &error);
        if (!server) throw std::runtime_error(error);
        user = testsupport::signUp(*server, "order@example.com");
    }
    ~Remote() { engine::Dispatcher::main().clear(); }
    std::shared_ptr<sdk::db::Database> client(const std::string& url, const std::string& name) {
        sdk::db::DatabaseOptions o;
        o.url = url;
        o.deviceDir = data.str() + "/" + name;
        return sdk::db::Database::open(o, std::make_shared<testsupport::TestTokens>(*server, user));
    }
    // Steps the engine until pred holds; false once the backends had ample time (a safety
    // net, not a timing check).
    bool pumpUntil(const std::function<bool()>& pred) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine.step();
            std::this_thread::yield();
        }
        return true;
    }
};

TEST(DbStreamOrder, AStreamsLateFirstValueNeverReplacesANewerOne) {
    Remote remote;
    const std::string node = "Users/" + remote.user.uid + "/live";
    // The payout's own stream is late: the server answers it at once, the network holds it.
    e2e::LoopbackProxy proxy(remote.server->port(), [&](const std::string& head) {
        const bool payoutStream = head.find("GET /" + node + "/payout.json") != std::string::npos &&
                                  head.find("text/event-stream") != std::string::npos;
        return payoutStream ? e2e::LoopbackProxy::kHoldReply : 0;
    });
    auto db = remote.client(proxy.url(), "device");
    auto ref = db->rootReference().child(node);
    auto written = ref.setValueAsync(boost::json::object{{"payout", 5}, {"impressions", 0}});
    ASSERT_TRUE(remote.pumpUntil([&] { return written.isDone(); }));
    ASSERT_TRUE(written.isCompleted()) << written.error();

    std::vector<std::string> nodeSeen, payoutSeen;
    auto nodeHandle = ref.addValueChangedListener(
        [&](const ValueChangedEventArgs& a) { nodeSeen.push_back(a.snapshot.getRawJsonValue()); });
    ASSERT_TRUE(remote.pumpUntil([&] { return !nodeSeen.empty(); }));
    auto payoutHandle = ref.child("payout").addValueChangedListener(
        [&](const ValueChangedEventArgs& a) { payoutSeen.push_back(a.snapshot.valueText()); });
    // The node's stream answers for the payout at once; the payout's stream has its first value
    // (5) from the server, held on the way.
    ASSERT_TRUE(remote.pumpUntil([&] { return !payoutSeen.empty(); }));
    ASSERT_TRUE(remote.pumpUntil([&] { return proxy.heldByteCount() > 0; }));

    auto raised = ref.updateChildrenAsync({{"payout", 7}});
    ASSERT_TRUE(remote.pumpUntil([&] { return raised.isDone(); }));
    ASSERT_TRUE(raised.isCompleted()) << raised.error();
    ASSERT_TRUE(remote.pumpUntil(
        [&] { return !nodeSeen.empty() && nodeSeen.back() == R"({"impressions":0,"payout":7})"; }));
    // Only the payout's stream is left; it now brings its old first value, then the next change,
    // made by another device.
    ref.removeValueChangedListener(nodeHandle);
    proxy.releaseHeld();
    auto other = remote.client(remote.server->url(), "other-device");
    auto next = other->rootReference().child(node).updateChildrenAsync({{"payout", 8}});
    ASSERT_TRUE(remote.pumpUntil([&] { return next.isDone(); }));
    ASSERT_TRUE(next.isCompleted()) << next.error();
    ASSERT_TRUE(remote.pumpUntil([&] { return payoutSeen.back() == "8"; }))
        << ::testing::PrintToString(payoutSeen);
    EXPECT_EQ(payoutSeen, (std::vector<std::string>{"5", "7", "8"}));
    auto read = db->rootReference().child(node).getValueAsync();
    ASSERT_TRUE(remote.pumpUntil([&] { return read.isDone(); }));
    ASSERT_TRUE(read.isCompleted()) << read.error();
    EXPECT_EQ(read.result().getRawJsonValue(), R"({"impressions":0,"payout":8})");
    ref.child("payout").removeValueChangedListener(payoutHandle);
}

}  // namespace
