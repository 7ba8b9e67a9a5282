// A `tarvolo serve` with few file descriptors, flooded with connections: past its descriptors
// it answers the waiting connections 503 one by one instead of spinning on accept, keeps
// answering those it holds, says so in a few log lines only, and serves again once they close.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <sstream>

#include "server_process.h"

namespace {

int connectTo(int port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        if (fd >= 0) ::close(fd);
        return -1;
    }
    return fd;
}

const std::string kRequest = "GET /auth/v1/health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";

// The status code of the first answer on each connection ("closed" when it ended without one,
// "none" when nothing came before the deadline, a guard against a hung test only).
std::vector<std::string> statusesOf(const std::vector<int>& fds, int seconds) {
    std::vector<std::string> got(fds.size()), status(fds.size());
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
    for (;;) {
        std::vector<pollfd> waiting;
        std::vector<size_t> which;
        for (size_t i = 0; i < fds.size(); ++i)
            if (status[i].empty()) {
                waiting.push_back({fds[i], POLLIN, 0});
                which.push_back(i);
            }
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                        deadline - std::chrono::steady_clock::now())
                        .count();
        if (waiting.empty() || left <= 0) break;
        if (::poll(waiting.data(), waiting.size(), static_cast<int>(left)) <= 0) break;
        for (size_t k = 0; k < waiting.size(); ++k) {
            if (!waiting[k].revents) continue;
            size_t i = which[k];
            char buf[512];
            ssize_t n = ::recv(fds[i], buf, sizeof buf, 0);
            if (n <= 0) {
                status[i] = got[i].size() >= 12 ? got[i].substr(9, 3) : "closed";
                continue;
            }
            got[i].append(buf, static_cast<size_t>(n));
            if (got[i].size() >= 12) status[i] = got[i].substr(9, 3);
        }
    }
    for (auto& s : status)
        if (s.empty()) s = "none";
    return status;
}

TEST(ServerDescriptors, RunningOutRefusesCleanlyBacksOffAndRecovers) {
    e2e::TempDir dir;
    {
        // No connection cap of its own: the descriptors run out first.
        std::ofstream(dir / "config.json") << R"({"maxConnections": 100000})";
    }
    e2e::ChildOptions options;
    options.err = e2e::Sink::file(dir / "serve.log");
    options.lineTimeoutSeconds = 60;
    e2e::ChildProcess serve(
        {"/bin/sh", "-c",
         "ulimit -n 64 && exec \"$0\" serve --data \"$1\" --port 0 --config \"$2\" --log-level "
         "warn",
         TARVOLO_EXE, dir / "data", dir / "config.json"},
        options);
    auto line = serve.readUntilPrefix("listening on 127.0.0.1:");
    ASSERT_TRUE(line) << "serve did not start";
    int port = std::stoi(line->substr(std::string("listening on 127.0.0.1:").size()));

    // Far more connections than 64 descriptors hold; the kernel queues what is not accepted.
    const int kConnections = 80;
    std::vector<int> fds;
    for (int i = 0; i < kConnections; ++i) {
        int fd = connectTo(port);
        ASSERT_GE(fd, 0) << "connection " << i;
        fds.push_back(fd);
        ASSERT_EQ(::send(fds.back(), kRequest.data(), kRequest.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(kRequest.size()));
    }
    std::map<std::string, int> counts;
    for (auto& s : statusesOf(fds, 60)) ++counts[s];
    // Every connection got an answer: the ones it holds their health, the others a 503.
    EXPECT_GE(counts["200"], 5);
    EXPECT_GE(counts["503"], 5);
    EXPECT_EQ(counts["200"] + counts["503"], kConnections)
        << "closed: " << counts["closed"] << ", unanswered: " << counts["none"];

    // Once the connections close it serves again.
    for (int fd : fds) ::close(fd);
    int fresh = connectTo(port);
    ASSERT_GE(fresh, 0);
    ASSERT_EQ(::send(fresh, kRequest.data(), kRequest.size(), MSG_NOSIGNAL),
              static_cast<ssize_t>(kRequest.size()));
    EXPECT_EQ(statusesOf({fresh}, 60)[0], "200");
    ::close(fresh);

    serve.signal(SIGTERM);
    EXPECT_EQ(serve.wait(), 0);
    std::ifstream logFile(dir / "serve.log");
    std::stringstream log;
    log << logFile.rdbuf();
    size_t lines = 0, descriptorLines = 0;
    for (std::string l; std::getline(log, l);) {
        ++lines;
        if (l.find("out of descriptors") != std::string::npos) ++descriptorLines;
    }
    // Dozens of refusals, a line or two about them.
    EXPECT_GE(descriptorLines, 1u) << log.str();
    EXPECT_LE(descriptorLines, 3u) << log.str();
    EXPECT_LE(lines, 12u) << log.str();
}

}  // namespace
