// Streamed answers of the HTTP server written to many connections at once: every stream gets
// every piece in the order it was sent, pieces sent before the head was written follow it,
// and a peer that stops reading neither holds the others up nor keeps its backlog past the cap.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <pthread.h>
#include <sched.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "server/http/http_server.h"
#include "test_support.h"

namespace http_stream_test {

// A loopback connection that asks for the stream and reads it.
class StreamClient {
  public:
    // receiveBuffer > 0 makes the socket's receive buffer that small (a peer that reads slowly).
    explicit StreamClient(uint16_t port, int receiveBuffer = 0) {
        fd_ = testsupport::connectLoopback(port, receiveBuffer);
        std::string req = "GET /stream HTTP/1.1\r\nHost: x\r\n\r\n";
        ::send(fd_, req.data(), req.size(), MSG_NOSIGNAL);
    }
    ~StreamClient() { ::close(fd_); }
    // Everything until the server closes the connection.
    std::string readToEnd() {
        std::string out;
        char buf[65536];
        for (;;) {
            auto n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) return out;
            out.append(buf, static_cast<size_t>(n));
        }
    }

  private:
    int fd_ = -1;
};

// A server whose /stream answers stay open; the test sends to all of them.
struct StreamingServer {
    std::mutex mutex;
    std::condition_variable opened;
    std::vector<std::shared_ptr<httpsrv::Exchange>> streams;
    std::unique_ptr<httpsrv::HttpServer> server;

    explicit StreamingServer(httpsrv::ServerOptions options) {
        auto router = std::make_shared<httpsrv::Router>();
        router->add("GET", "/stream",
                    [this](const httpsrv::Request&, std::shared_ptr<httpsrv::Exchange> x) {
                        x->beginStream(200, {{"Content-Type", "text/plain"}});
                        // Sent before the head is written: it must come after it.
                        x->send("first\n");
                        std::lock_guard lock(mutex);
                        streams.push_back(std::move(x));
                        opened.notify_all();
                    });
        server = std::make_unique<httpsrv::HttpServer>(router, options);
        std::string error;
        EXPECT_TRUE(server->start(&error)) << error;
    }
    ~StreamingServer() {
        server->stop(0);
        streams.clear();  // the connections go before the server that holds their I/O
        server.reset();
    }
    bool waitForStreams(size_t n) {
        std::unique_lock lock(mutex);
        return opened.wait_for(lock, std::chrono::seconds(30), [&] { return streams.size() >= n; });
    }
    void sendToAll(const std::shared_ptr<const std::string>& piece) {
        std::lock_guard lock(mutex);
        for (auto& x : streams) x->sendShared(piece);
    }
    // Whether every stream after the first `skip` has at most `bytes` queued (spins, with a
    // bound on a broken server).
    bool waitUntilBehindAtMost(size_t bytes, size_t skip) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        for (;;) {
            bool near = true;
            {
                std::lock_guard lock(mutex);
                for (size_t i = skip; i < streams.size(); ++i)
                    near = near && streams[i]->queuedBytes() <= bytes;
            }
            if (near) return true;
            if (std::chrono::steady_clock::now() > deadline) return false;
            std::this_thread::yield();
        }
    }
    void endAll() {
        std::lock_guard lock(mutex);
        for (auto& x : streams) x->end();
    }
};

std::string bodyOf(const std::string& answer) {
    auto at = answer.find("\r\n\r\n");
    return at == std::string::npos ? std::string() : answer.substr(at + 4);
}

// The lines of a body from `from` on, parted by their sender's tag: 'a', or any other.
struct BySender {
    std::string a, b;
    bool whole = true;  // false when the body ends inside a line
};
BySender splitBySender(const std::string& body, size_t from) {
    BySender got;
    for (size_t at = from; at < body.size();) {
        auto nl = body.find('\n', at);
        if (nl == std::string::npos) {
            got.whole = false;
            break;
        }
        (body[at] == 'a' ? got.a : got.b) += body.substr(at, nl + 1 - at);
        at = nl + 1;
    }
    return got;
}

TEST(HttpStreams, ManyStreamsGetEveryPieceInOrderAfterTheHead) {
    httpsrv::ServerOptions options;
    options.threads = 3;
    StreamingServer s(options);
    constexpr int kStreams = 200, kPieces = 300;
    std::vector<std::unique_ptr<StreamClient>> clients;
    for (int i = 0; i < kStreams; ++i)
        clients.push_back(std::make_unique<StreamClient>(s.server->port()));
    ASSERT_TRUE(s.waitForStreams(kStreams));
    // Two senders, each with its own numbered pieces, as two committing threads would.
    std::string expectA, expectB;
    auto sender = [&](char tag, std::string* expect) {
        for (int k = 0; k < kPieces; ++k) {
            std::string piece = std::string(1, tag) + std::to_string(k) + "\n";
            *expect += piece;
            s.sendToAll(std::make_shared<const std::string>(piece));
        }
    };
    std::thread a(sender, 'a', &expectA), b(sender, 'b', &expectB);
    a.join();
    b.join();
    s.endAll();
    for (auto& c : clients) {
        auto answer = c->readToEnd();
        ASSERT_EQ(answer.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << answer.substr(0, 200);
        auto body = bodyOf(answer);
        ASSERT_EQ(body.rfind("first\n", 0), 0u) << body.substr(0, 200);
        // Each sender's pieces arrive whole and in its order, however the two interleave.
        auto got = splitBySender(body, 6);
        ASSERT_TRUE(got.whole);
        EXPECT_EQ(got.a, expectA);
        EXPECT_EQ(got.b, expectB);
    }
}

TEST(HttpStreams, APeerThatStopsReadingHoldsNoOneUpAndIsDroppedPastItsBacklog) {
    httpsrv::ServerOptions options;
    options.threads = 2;
    options.maxStreamBacklogBytes = 1u << 20;
    StreamingServer s(options);
    StreamClient slow(s.server->port(), 4096);  // never read until the others have it all
    ASSERT_TRUE(s.waitForStreams(1));           // the first stream is the slow one
    std::vector<std::unique_ptr<StreamClient>> fast;
    for (int i = 0; i < 4; ++i) fast.push_back(std::make_unique<StreamClient>(s.server->port()));
    ASSERT_TRUE(s.waitForStreams(5));

    // 32 MiB to everyone: far more than the kernel buffers and the backlog cap hold together.
    std::vector<std::string> got(fast.size());
    std::vector<std::thread> readers;
    for (size_t i = 0; i < fast.size(); ++i)
        readers.emplace_back([&, i] { got[i] = bodyOf(fast[i]->readToEnd()); });
    std::string expect = "first\n";
    for (int k = 0; k < 512; ++k) {
        // Paced by the fast readers, so only the slow one passes the cap.
        ASSERT_TRUE(s.waitUntilBehindAtMost(256 * 1024, 1));
        std::string piece(64 * 1024, static_cast<char>('a' + k % 26));
        expect += piece;
        s.sendToAll(std::make_shared<const std::string>(std::move(piece)));
    }
    s.endAll();
    for (auto& t : readers) t.join();
    for (auto& g : got) {
        EXPECT_EQ(g.size(), expect.size());
        EXPECT_TRUE(g == expect);
    }
    // The slow peer got a true beginning of the stream, then the connection was closed.
    auto slowBody = bodyOf(slow.readToEnd());
    EXPECT_LT(slowBody.size(), expect.size());
    EXPECT_EQ(slowBody, expect.substr(0, slowBody.size()));
}

// Peers that read nothing cannot take the memory together, each below its own cap: past the
// budget of all streams' backlogs, a stream that is behind is dropped, and one that keeps up
// is not.
TEST(HttpStreams, StreamsBehindPastTheBudgetInAllAreDroppedAndOnesThatKeepUpAreNot) {
    httpsrv::ServerOptions options;
    options.threads = 2;
    options.maxStreamBacklogBytes = 64u << 20;
    options.maxStreamBacklogBytesInAll = 1u << 20;
    StreamingServer s(options);
    std::vector<std::unique_ptr<StreamClient>> slow;
    for (size_t i = 0; i < 4; ++i) {
        slow.push_back(std::make_unique<StreamClient>(s.server->port(), 4096));
        ASSERT_TRUE(s.waitForStreams(i + 1));  // the first four streams are the slow ones
    }
    StreamClient fast(s.server->port());
    ASSERT_TRUE(s.waitForStreams(5));
    std::string got;
    std::thread reader([&] { got = bodyOf(fast.readToEnd()); });
    // 16 MiB to each: far below a stream's own cap, but more than the kernel's buffers and the
    // budget over the four hold.
    std::string expect = "first\n";
    for (int k = 0; k < 256; ++k) {
        ASSERT_TRUE(s.waitUntilBehindAtMost(0, 4));  // the fast one is never behind
        std::string piece(64 * 1024, static_cast<char>('a' + k % 26));
        expect += piece;
        s.sendToAll(std::make_shared<const std::string>(std::move(piece)));
    }
    s.endAll();
    reader.join();
    EXPECT_EQ(got.size(), expect.size());
    EXPECT_TRUE(got == expect);
    for (auto& peer : slow) {
        // A true beginning of the stream, then the connection was closed.
        auto body = bodyOf(peer->readToEnd());
        EXPECT_LT(body.size(), expect.size());
        EXPECT_EQ(body, expect.substr(0, body.size()));
    }
}

// Threads that write to the sockets themselves (a SendBatch that sends here, as the database's
// delivering threads do) keep each stream's pieces whole and in order, also where a socket is
// full and the rest is left to the network thread until the peer reads.
TEST(HttpStreams, SendersThatWriteToTheSocketsKeepEveryStreamsOrderWhenSocketsFill) {
    httpsrv::ServerOptions options;
    options.threads = 2;
    StreamingServer s(options);
    constexpr int kStreams = 40, kPieces = 300;
    std::vector<std::unique_ptr<StreamClient>> clients;
    for (int i = 0; i < kStreams; ++i)  // every fourth one reads through a small buffer
        clients.push_back(std::make_unique<StreamClient>(s.server->port(), i % 4 ? 0 : 4096));
    ASSERT_TRUE(s.waitForStreams(kStreams));
    // Nobody reads until both are through: the sockets fill and outboxes hold the rest.
    std::string expectA, expectB;
    auto sender = [&](char tag, std::string* expect) {
        for (int k = 0; k < kPieces; k += 10) {
            httpsrv::SendBatch batch(256, httpsrv::SendBatch::Sending::Here);
            for (int j = k; j < k + 10; ++j) {
                std::string piece =
                    std::string(1, tag) + std::to_string(j) + std::string(1000, '.') + "\n";
                *expect += piece;
                s.sendToAll(std::make_shared<const std::string>(piece));
            }
        }
    };
    std::thread a(sender, 'a', &expectA), b(sender, 'b', &expectB);
    a.join();
    b.join();
    s.endAll();
    for (auto& c : clients) {
        auto body = bodyOf(c->readToEnd());
        ASSERT_EQ(body.rfind("first\n", 0), 0u) << body.substr(0, 200);
        auto got = splitBySender(body, 6);
        ASSERT_TRUE(got.whole);
        EXPECT_TRUE(got.a == expectA) << got.a.size() << " of " << expectA.size();
        EXPECT_TRUE(got.b == expectB) << got.b.size() << " of " << expectB.size();
    }
}

// Streams fan out over every network thread: unless set, there is one per core the process may
// run on (a server started under `taskset -c 3,5` has two).
TEST(HttpStreams, NetworkThreadsFollowTheCoresTheProcessMayUse) {
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    ASSERT_EQ(sched_getaffinity(0, sizeof allowed, &allowed), 0);
    std::vector<int> cores;
    for (int c = 0; c < CPU_SETSIZE && cores.size() < 2; ++c)
        if (CPU_ISSET(c, &allowed)) cores.push_back(c);
    const int expectOnFew = static_cast<int>(cores.size());
    int onFew = 0, asSet = 0;
    // On a thread of its own, so the test's own thread keeps its cores.
    std::thread([&] {
        cpu_set_t few;
        CPU_ZERO(&few);
        for (int c : cores) CPU_SET(c, &few);
        ASSERT_EQ(pthread_setaffinity_np(pthread_self(), sizeof few, &few), 0);
        auto router = std::make_shared<httpsrv::Router>();
        onFew = httpsrv::HttpServer(router, {}).threads();
        httpsrv::ServerOptions three;
        three.threads = 3;
        asSet = httpsrv::HttpServer(router, three).threads();
    }).join();
    EXPECT_EQ(onFew, expectOnFew);
    EXPECT_EQ(asSet, 3);
}

}  // namespace http_stream_test
