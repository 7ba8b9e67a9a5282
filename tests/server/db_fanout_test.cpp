// Many event streams on one path of a real server: each gets its first value and then every
// committed write exactly once, in commit order (ids rising), however many writers there are.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <string>
#include <thread>
#include <vector>

#include "server/treedb/tree_db.h"
#include "test_support.h"

namespace db_fanout_test {

// One raw event stream over loopback.
class EventStream {
  public:
    EventStream(uint16_t port, const std::string& path, const std::string& token) {
        fd_ = testsupport::connectLoopback(port);
        std::string req = "GET " + path +
                          " HTTP/1.1\r\nHost: x\r\nAccept: text/event-stream\r\n"
                          "Authorization: Bearer " +
                          token + "\r\n\r\n";
        ::send(fd_, req.data(), req.size(), MSG_NOSIGNAL);
    }
    ~EventStream() { ::close(fd_); }
    // Reads until `fragment` has come; false when the stream ended first.
    bool readUntil(const std::string& fragment) {
        char buf[65536];
        while (text_.find(fragment) == std::string::npos) {
            auto n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return false;
            text_.append(buf, static_cast<size_t>(n));
        }
        return true;
    }
    const std::string& text() const { return text_; }

  private:
    int fd_ = -1;
    std::string text_;
};

struct Seen {
    std::vector<uint64_t> ids;
    std::vector<std::string> data;  // each event's {"path","data"} text
};

// The put events of a stream's text, after its first one.
Seen eventsOf(const std::string& text) {
    Seen s;
    for (size_t at = text.find("event: put\n"); at != std::string::npos;
         at = text.find("event: put\n", at + 1)) {
        auto id = text.find("id: ", at);
        auto data = text.find("data: ", at);
        s.ids.push_back(std::stoull(text.substr(id + 4, text.find('\n', id) - id - 4)));
        s.data.push_back(text.substr(data + 6, text.find('\n', data) - data - 6));
    }
    return s;
}

// `deliveringSend`: the delivering threads write the events to the sockets themselves.
void everyStreamGetsEveryWriteOnceInCommitOrder(bool deliveringSend) {
    testsupport::TempDir dir;
    server::ServeOptions options;
    options.dataDir = dir.str();
    options.deliveringThreadsSend = deliveringSend;
    options.maxStreamsPerUser = 500;
    std::string error;
    auto server = server::Server::start(options, &error);
    ASSERT_TRUE(server) << error;
    auto ana = testsupport::signUp(*server, "fan@example.com");
    std::string base = "Users/" + ana.uid + "/fan";
    constexpr int kStreams = 120, kWrites = 40;
    std::vector<std::unique_ptr<EventStream>> streams;
    for (int i = 0; i < kStreams; ++i) {
        streams.push_back(
            std::make_unique<EventStream>(server->port(), "/" + base + ".json", ana.idToken));
        ASSERT_TRUE(streams.back()->readUntil(R"(data: {"path":"/","data":null})")) << i;
    }
    // Two writers, each on a child of its own, at the same time.
    auto writer = [&](const std::string& key) {
        for (int k = 1; k <= kWrites; ++k)
            server->database().writeAndWait(
                treedb::WriteRequest::set(*treedb::Path::parse(base + "/" + key), k));
    };
    std::thread a(writer, "a"), b(writer, "b");
    a.join();
    b.join();
    std::vector<std::string> expectA, expectB;
    for (int k = 1; k <= kWrites; ++k) {
        expectA.push_back(R"({"path":"/a","data":)" + std::to_string(k) + "}");
        expectB.push_back(R"({"path":"/b","data":)" + std::to_string(k) + "}");
    }
    std::vector<uint64_t> firstIds;
    for (auto& s : streams) {
        ASSERT_TRUE(s->readUntil(expectA.back()));
        ASSERT_TRUE(s->readUntil(expectB.back()));
        auto seen = eventsOf(s->text());
        ASSERT_EQ(seen.ids.size(), 1u + 2 * kWrites) << s->text();
        for (size_t i = 1; i < seen.ids.size(); ++i) EXPECT_LT(seen.ids[i - 1], seen.ids[i]);
        std::vector<std::string> gotA, gotB;
        for (size_t i = 1; i < seen.data.size(); ++i)
            (seen.data[i].find(R"("path":"/a")") != std::string::npos ? gotA : gotB)
                .push_back(seen.data[i]);
        EXPECT_EQ(gotA, expectA);
        EXPECT_EQ(gotB, expectB);
        // Every stream saw the same commit order.
        std::vector<uint64_t> ids(seen.ids.begin() + 1, seen.ids.end());
        if (firstIds.empty()) firstIds = ids;
        EXPECT_EQ(ids, firstIds);
    }
    streams.clear();
    server->stop();
}

TEST(DbFanout, EveryStreamGetsEveryWriteOnceInCommitOrder) {
    everyStreamGetsEveryWriteOnceInCommitOrder(false);
}

TEST(DbFanout, EveryStreamGetsEveryWriteOnceInCommitOrderWhenTheDeliveringThreadsSend) {
    everyStreamGetsEveryWriteOnceInCommitOrder(true);
}

}  // namespace db_fanout_test
