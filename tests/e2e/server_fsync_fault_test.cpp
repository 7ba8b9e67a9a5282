// The disk fails while a device streams writes with its retries and another device listens:
// the server's flushes of the database log fail with EIO (a preloaded stand-in for the disk,
// tests/fault/fsync_fault.c). The server stops (exit 75: what the disk holds is unknown)
// without answering or announcing the writes it could not flush; whatever was acked, read or
// heard is on disk; after a restart the device's queue delivers the rest, each write once.
#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <cstdlib>
#include <fstream>
#include <set>

#include "server_process.h"

namespace {
using e2e::run;
namespace fs = std::filesystem;

// The numbers under "items" of a stored or read value of the written path.
std::set<int> itemsOf(const std::string& valueLine) {
    std::set<int> items;
    auto v = boost::json::parse(valueLine.substr(std::string("value ").size()));
    if (!v.is_object() || !v.as_object().contains("items")) return items;
    for (auto& kv : v.at("items").as_object()) items.insert(std::stoi(std::string(kv.key())));
    return items;
}

std::string inspectValue(const std::string& data, const std::string& path) {
    auto lines = run({"admin", "inspect", "--data", data, "--path", path});
    return lines.size() == 2 ? lines[1] : "";
}

TEST(ServerFsyncFault, AFailedFlushStopsTheServerAndNothingUnflushedWasAckedReadOrHeard) {
    e2e::TempDir tmp;
    std::string trigger = tmp / "disk-failed", report = tmp / "faults.txt";
    std::string asan = std::getenv("ASAN_OPTIONS") ? std::getenv("ASAN_OPTIONS") : "";
    std::map<std::string, std::string> failingDisk{
        {"LD_PRELOAD", TARVOLO_FSYNC_FAULT_LIB},
        {"TARVOLO_FSYNC_FAULT_PATH", "/tree.sqlite-wal"},
        {"TARVOLO_FSYNC_FAULT_TRIGGER", trigger},
        {"TARVOLO_FSYNC_FAULT_REPORT", report},
        // The stand-in comes before the sanitizers' runtime in the library order.
        {"ASAN_OPTIONS", asan + (asan.empty() ? "" : ":") + "verify_asan_link_order=0"},
    };
    auto serve = std::make_unique<e2e::Serve>(tmp / "server", e2e::restartablePort(), failingDisk);
    int port = serve->port();
    std::string url = serve->url();
    auto signup = run({"admin", "signup", "--server", url, "--device", tmp / "phone", "--email",
                       "ana@example.com"});
    ASSERT_FALSE(signup.empty());
    ASSERT_EQ(signup[0].rfind("uid ", 0), 0u) << signup[0];
    std::string uid = signup[0].substr(4), path = "Users/" + uid + "/w";
    // A second device of the same player listens (its own queue and state).
    fs::copy(tmp / "phone", tmp / "tablet", fs::copy_options::recursive);
    ASSERT_EQ(serve->stop(), 0);
    testsupport::PortHold hold(port);  // no other test takes the port meanwhile
    auto before = run({"admin", "inspect", "--data", tmp / "server"});
    ASSERT_EQ(before.size(), 1u);
    int baseline = std::stoi(before[0].substr(std::string("writes ").size()));
    serve = std::make_unique<e2e::Serve>(tmp / "server", port, failingDisk);

    e2e::Process listener({"admin", "listen", "--server", url, "--device", tmp / "tablet", "--path",
                           path + "/last", "--count", "0"});
    ASSERT_EQ(listener.readUntil("value "), "value null");
    const int count = 300;
    e2e::Process writer({"admin", "write", "--server", url, "--device", tmp / "phone", "--path",
                         path, "--count", std::to_string(count), "--interval-ms", "5"});
    std::set<int> ackedBeforeFault, acked;
    std::vector<std::set<int>> reads;
    while (ackedBeforeFault.size() < 20) {
        auto line = writer.readLine();
        ASSERT_TRUE(line);
        ASSERT_EQ(line->rfind("acked ", 0), 0u) << *line;
        ackedBeforeFault.insert(std::stoi(line->substr(6)));
        if (ackedBeforeFault.size() % 8 == 0) {
            auto got =
                run({"admin", "get", "--server", url, "--device", tmp / "tablet", "--path", path});
            ASSERT_EQ(got.size(), 1u);
            ASSERT_EQ(got[0].rfind("value ", 0), 0u) << got[0];
            reads.push_back(itemsOf(got[0]));
        }
    }

    // The disk goes bad: the next flush of the log fails and the server stops.
    std::ofstream(trigger) << "now\n";
    ASSERT_TRUE(serve->ends()) << "the server went on after a failed flush";
    EXPECT_EQ(serve->wait(), 75);
    testsupport::PortHold holdAgain(port);
    writer.signal(SIGSTOP);  // what it printed so far all came from the failed server
    for (auto& line : writer.readAvailable()) {
        ASSERT_EQ(line.rfind("acked ", 0), 0u) << line;
        ackedBeforeFault.insert(std::stoi(line.substr(6)));
    }
    listener.signal(SIGKILL);
    listener.wait();
    std::set<int> heard;
    for (auto& line : listener.readAvailable())
        if (line.rfind("value ", 0) == 0 && line != "value null")
            heard.insert(std::stoi(line.substr(6)));
    std::ifstream faults(report);
    std::string fault;
    ASSERT_TRUE(std::getline(faults, fault)) << "no flush failed";
    EXPECT_NE(fault.find("tree.sqlite-wal"), std::string::npos) << fault;

    // What the disk holds now (the server is down): everything anyone was told of.
    auto stored = itemsOf(inspectValue(tmp / "server", path));
    for (int i : ackedBeforeFault) EXPECT_TRUE(stored.count(i)) << "acked write " << i << " lost";
    for (int i : heard) EXPECT_TRUE(stored.count(i)) << "the listener heard of " << i;
    for (auto& read : reads)
        for (int i : read) EXPECT_TRUE(stored.count(i)) << "a reader saw " << i;
    EXPECT_FALSE(heard.empty());
    EXPECT_LT(stored.size(), static_cast<size_t>(count));

    // A restart on a sound disk: the device's queue delivers the rest, each write once.
    serve = std::make_unique<e2e::Serve>(tmp / "server", port);
    writer.signal(SIGCONT);
    acked = ackedBeforeFault;
    ASSERT_NO_FATAL_FAILURE(e2e::collectAcksUntilDone(writer, acked));
    EXPECT_EQ(writer.wait(), 0);
    EXPECT_EQ(acked.size(), static_cast<size_t>(count));
    ASSERT_EQ(serve->stop(), 0);
    auto inspect = run({"admin", "inspect", "--data", tmp / "server", "--path", path});
    ASSERT_EQ(inspect.size(), 2u);
    EXPECT_EQ(inspect[0], "writes " + std::to_string(baseline + count));
    EXPECT_EQ(inspect[1], e2e::everyWriteOnceValue(count));
}

}  // namespace
