// The server dies (SIGKILL) while a device streams writes: after a restart every
// acknowledged write is there, and the device's queue delivers the rest exactly once.
#include <gtest/gtest.h>

#include <set>

#include "server_process.h"

namespace {
using e2e::run;

TEST(ServerCrash, EveryAcknowledgedWriteSurvivesAndTheQueueDeliversTheRestOnce) {
    e2e::TempDir tmp;
    auto serve = std::make_unique<e2e::Serve>(tmp / "server", e2e::restartablePort());
    int port = serve->port();
    std::string url = serve->url();
    auto lines = run({"admin", "signup", "--server", url, "--device", tmp / "phone", "--email",
                      "ana@example.com"});
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines[0].rfind("uid ", 0), 0u);
    std::string uid = lines[0].substr(4);
    // Writes the server made of its own (settings it seeds) before the player's.
    ASSERT_EQ(serve->stop(), 0);
    testsupport::PortHold hold(port);  // no other test takes the port meanwhile
    auto before = run({"admin", "inspect", "--data", tmp / "server"});
    ASSERT_EQ(before.size(), 1u);
    int baseline = std::stoi(before[0].substr(std::string("writes ").size()));
    serve = std::make_unique<e2e::Serve>(tmp / "server", port);

    const int count = 150;
    e2e::Process writer({"admin", "write", "--server", url, "--device", tmp / "phone", "--path",
                         "Users/" + uid + "/w", "--count", std::to_string(count), "--interval-ms",
                         "4"});
    std::set<int> ackedBeforeCrash, acked;
    while (ackedBeforeCrash.size() < 20) {
        auto line = writer.readLine();
        ASSERT_TRUE(line);
        ASSERT_EQ(line->rfind("acked ", 0), 0u) << *line;
        ackedBeforeCrash.insert(std::stoi(line->substr(6)));
    }
    serve->crash();
    testsupport::PortHold holdAgain(port);
    serve = std::make_unique<e2e::Serve>(tmp / "server", port);
    acked = ackedBeforeCrash;
    ASSERT_NO_FATAL_FAILURE(e2e::collectAcksUntilDone(writer, acked));
    EXPECT_EQ(writer.wait(), 0);
    EXPECT_EQ(acked.size(), static_cast<size_t>(count));
    ASSERT_EQ(serve->stop(), 0);

    auto inspect =
        run({"admin", "inspect", "--data", tmp / "server", "--path", "Users/" + uid + "/w"});
    ASSERT_EQ(inspect.size(), 2u);
    // One applied write per update: none lost, none applied twice.
    EXPECT_EQ(inspect[0], "writes " + std::to_string(baseline + count));
    EXPECT_EQ(inspect[1], e2e::everyWriteOnceValue(count));
}

}  // namespace
