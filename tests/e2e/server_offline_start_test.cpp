// A device that starts while the server is down plays on: its writes land when the server
// comes up, and its listeners then deliver the server's values.
#include <gtest/gtest.h>

#include "server_process.h"

namespace {
using e2e::run;

TEST(ServerOfflineStart, WritesLandAndListenersCatchUpWhenTheServerComesUp) {
    e2e::TempDir tmp;
    auto serve = std::make_unique<e2e::Serve>(tmp / "server", e2e::restartablePort());
    int port = serve->port();
    std::string url = serve->url();
    auto lines = run({"admin", "signup", "--server", url, "--device", tmp / "phone", "--email",
                      "ana@example.com"});
    ASSERT_FALSE(lines.empty());
    std::string uid = lines[0].substr(4);
    std::string record = "Users/" + uid;
    ASSERT_EQ(run({"admin", "update", "--server", url, "--device", tmp / "phone", "--path", record,
                   "--json", R"({"greeting":"hello"})"}),
              std::vector<std::string>{"ok"});
    ASSERT_EQ(serve->stop(), 0);
    testsupport::PortHold hold(port);  // no other test takes the port meanwhile

    // A second device of the same player, started with the server down.
    std::filesystem::create_directories(tmp / "tablet");
    std::filesystem::copy_file(tmp / "phone/signed-in-user.json",
                               tmp / "tablet/signed-in-user.json");
    e2e::Process listener({"admin", "listen", "--server", url, "--device", tmp / "tablet", "--path",
                           record + "/greeting", "--count", "2"});
    EXPECT_EQ(listener.readLine(), "value null");  // the local view: nothing known yet
    e2e::Process writer({"admin", "update", "--server", url, "--device", tmp / "tablet", "--path",
                         record, "--json", R"({"offline":1})"});

    serve = std::make_unique<e2e::Serve>(tmp / "server", port);
    EXPECT_EQ(listener.readLine(), "value \"hello\"");
    EXPECT_EQ(writer.readLine(), "ok");
    EXPECT_EQ(run({"admin", "get", "--server", url, "--device", tmp / "phone", "--path",
                   record + "/offline"}),
              std::vector<std::string>{"value 1"});
    EXPECT_EQ(serve->stop(), 0);
}

}  // namespace
