// The HTTP server under a flood of connections: caps in all and per address, refused
// connections answered 503 at once, and room again when connections close.
#include "server/http/http_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

// A blocking loopback connection to the server.
class Connection {
  public:
    explicit Connection(uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            ::close(fd_);
            fd_ = -1;
        }
        timeval tv{20, 0};  // a bound on a broken server, not a timing assertion
        ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    }
    ~Connection() {
        if (fd_ >= 0) ::close(fd_);
    }
    // Sends a GET and reads until the server closes or the answer's body has come.
    std::string get(const std::string& path) {
        std::string req = "GET " + path + " HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
        if (::send(fd_, req.data(), req.size(), MSG_NOSIGNAL) < 0) return readAll();
        return readAll();
    }
    // Sends a keep-alive GET and reads until `until` has come; the connection stays open.
    std::string ask(const std::string& path, const std::string& until) {
        write("GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n");
        return readUntil(until);
    }
    void write(const std::string& raw) { ::send(fd_, raw.data(), raw.size(), MSG_NOSIGNAL); }
    // Reads until `until` has come (or the server closed).
    std::string readUntil(const std::string& until) {
        std::string out;
        char buf[4096];
        while (out.find(until) == std::string::npos) {
            auto n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) break;
            out.append(buf, static_cast<size_t>(n));
        }
        return out;
    }
    // Sends raw bytes and reads until the server closes.
    std::string sendAndReadAll(const std::string& raw) {
        if (::send(fd_, raw.data(), raw.size(), MSG_NOSIGNAL) < 0) return {};
        return readAll();
    }
    // What the server sends without being asked (a refusal), until it closes. A server that
    // keeps the connection open past the bound shows as a note, never as a clean close.
    std::string readAll() {
        std::string out;
        char buf[4096];
        for (;;) {
            auto n = ::recv(fd_, buf, sizeof buf, 0);
            if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
                return out + "<still open after 20 s>";
            if (n <= 0) return out;
            out.append(buf, static_cast<size_t>(n));
        }
    }

  private:
    int fd_ = -1;
};

std::unique_ptr<httpsrv::HttpServer> serve(httpsrv::ServerOptions options) {
    auto router = std::make_shared<httpsrv::Router>();
    router->addSync("GET", "/ping",
                    [](const httpsrv::Request&) { return httpsrv::Response::text(200, "pong"); });
    auto server = std::make_unique<httpsrv::HttpServer>(router, options);
    std::string error;
    EXPECT_TRUE(server->start(&error)) << error;
    return server;
}

TEST(HttpServerCaps, ConnectionsPastTheCapAreRefusedWith503AndRoomReturnsWhenOnesClose) {
    for (bool perAddress : {false, true}) {
        httpsrv::ServerOptions options;
        options.maxConnections = perAddress ? 100 : 3;
        options.maxConnectionsPerAddress = perAddress ? 3 : 0;
        options.loopbackUncapped = !perAddress;
        auto server = serve(options);
        std::vector<std::unique_ptr<Connection>> idle;
        for (int i = 0; i < 3; ++i) {
            idle.push_back(std::make_unique<Connection>(server->port()));
            auto answer = idle.back()->ask("/ping", "pong");  // admitted, and kept open
            EXPECT_NE(answer.find("pong"), std::string::npos) << answer;
        }
        EXPECT_EQ(server->openConnections(), 3u);
        Connection extra(server->port());
        auto refused = extra.readAll();
        EXPECT_NE(refused.find("503 Service Unavailable"), std::string::npos) << refused;
        EXPECT_NE(refused.find("too many connections"), std::string::npos) << refused;
        idle.clear();
        std::string answer;
        for (int i = 0; i < 2000 && answer.find("pong") == std::string::npos; ++i)
            answer = Connection(server->port()).get("/ping");
        EXPECT_NE(answer.find("200 OK"), std::string::npos) << answer;
        server->stop(0);
    }
}

// Request bodies are counted over all connections from their stated length: large ones sent
// slowly cannot take more memory than the budget, a body past it gets 503 before it is sent,
// small ones still pass when the budget is full, and the room comes back once a body is let go.
TEST(HttpServerCaps, BodiesPastTheBudgetInAllAreRefusedWith503BeforeTheyAreSent) {
    httpsrv::ServerOptions options;
    options.maxBodyBytes = 1'000'000;
    options.maxBodyBytesInAll = 1'000'000;
    auto router = std::make_shared<httpsrv::Router>();
    router->addSync("POST", "/size", [](const httpsrv::Request& r) {
        return httpsrv::Response::text(200, "size " + std::to_string(r.body.size()));
    });
    httpsrv::HttpServer server(router, options);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    auto head = [](size_t length, const char* more = "") {
        return "POST /size HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(length) +
               "\r\n" + more + "\r\n";
    };
    Connection slow(server.port());
    slow.write(head(1'000'000, "Expect: 100-continue\r\nConnection: close\r\n"));
    // Its header has been read and its room counted, though no byte of its body came yet.
    auto go = slow.readUntil("100 Continue");
    ASSERT_NE(go.find("100 Continue"), std::string::npos) << go;

    auto refused = Connection(server.port()).sendAndReadAll(head(100'000));
    EXPECT_NE(refused.find("503 Service Unavailable"), std::string::npos) << refused;
    EXPECT_NE(refused.find("too many large requests"), std::string::npos) << refused;
    // The budget is full, yet a small write passes: holding room costs a client nothing.
    auto small = Connection(server.port())
                     .sendAndReadAll(head(1000, "Connection: close\r\n") + std::string(1000, 'b'));
    EXPECT_NE(small.find("size 1000"), std::string::npos) << small;
    // Small bodies have a room of their own, a quarter of the budget's size: past it they
    // count in the budget, which is full.
    std::vector<std::unique_ptr<Connection>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<Connection>(server.port()));
        held.back()->write(head(65'536, "Expect: 100-continue\r\nConnection: close\r\n"));
        auto cont = held.back()->readUntil("100 Continue");
        ASSERT_NE(cont.find("100 Continue"), std::string::npos) << cont;
    }
    auto past = Connection(server.port()).sendAndReadAll(head(65'536));
    EXPECT_NE(past.find("503 Service Unavailable"), std::string::npos) << past;
    held.clear();

    auto done = slow.sendAndReadAll(std::string(1'000'000, 'a'));
    EXPECT_NE(done.find("size 1000000"), std::string::npos) << done;
    std::string again;
    for (int i = 0; i < 2000 && again.find("size") == std::string::npos; ++i)
        again = Connection(server.port())
                    .sendAndReadAll(head(1'000'000, "Connection: close\r\n") +
                                    std::string(1'000'000, 'c'));
    EXPECT_NE(again.find("size 1000000"), std::string::npos) << again;
    server.stop(0);
}

// One address that is capped may hold at most an eighth of the bodies' budget, so it cannot
// shut out the others' large bodies by stating lengths it never sends.
TEST(HttpServerCaps, OneAddressHoldsAtMostAnEighthOfTheBodiesBudget) {
    httpsrv::ServerOptions options;
    options.maxBodyBytes = 1'000'000;
    options.maxBodyBytesInAll = 8'000'000;
    options.loopbackUncapped = false;  // loopback stands for an address of the internet here
    auto router = std::make_shared<httpsrv::Router>();
    router->addSync("POST", "/size", [](const httpsrv::Request& r) {
        return httpsrv::Response::text(200, "size " + std::to_string(r.body.size()));
    });
    httpsrv::HttpServer server(router, options);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    auto head = [](size_t length, const char* more = "") {
        return "POST /size HTTP/1.1\r\nHost: x\r\nContent-Length: " + std::to_string(length) +
               "\r\n" + more + "\r\n";
    };
    Connection slow(server.port());
    slow.write(head(900'000, "Expect: 100-continue\r\nConnection: close\r\n"));
    auto go = slow.readUntil("100 Continue");
    ASSERT_NE(go.find("100 Continue"), std::string::npos) << go;

    auto refused = Connection(server.port()).sendAndReadAll(head(200'000));
    EXPECT_NE(refused.find("503 Service Unavailable"), std::string::npos) << refused;
    auto fits =
        Connection(server.port())
            .sendAndReadAll(head(90'000, "Connection: close\r\n") + std::string(90'000, 'b'));
    EXPECT_NE(fits.find("size 90000"), std::string::npos) << fits;
    auto done = slow.sendAndReadAll(std::string(900'000, 'a'));
    EXPECT_NE(done.find("size 900000"), std::string::npos) << done;
    server.stop(0);
}

// Requests sent together, bodies included, are each answered in turn, in the form a client
// expects: the status line, the fields (one given twice keeps its last value), the length.
TEST(HttpServerWire, RequestsSentTogetherAreAnsweredInOrderAsWritten) {
    auto router = std::make_shared<httpsrv::Router>();
    router->addSync("POST", "/echo", [](const httpsrv::Request& r) {
        auto res = httpsrv::Response::text(r.body == "bad" ? 422 : 200, r.body);
        res.headers.emplace_back("X-Seen", "first");
        res.headers.emplace_back("x-seen", r.header("x-n"));
        return res;
    });
    httpsrv::HttpServer server(router, {});
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    auto post = [](const std::string& n, const std::string& body, bool close) {
        return "POST /echo HTTP/1.1\r\nHost: x\r\nX-N: " + n +
               "\r\nContent-Length: " + std::to_string(body.size()) + "\r\n" +
               (close ? "Connection: close\r\n" : "") + "\r\n" + body;
    };
    Connection c(server.port());
    auto answers =
        c.sendAndReadAll(post("1", "hello", false) + post("2", "bad", false) + post("3", "", true));
    auto answer = [](const std::string& status, const std::string& n, const std::string& body,
                     bool close) {
        return "HTTP/1.1 " + status +
               "\r\nServer: tarvolo\r\nContent-Type: text/plain; charset=utf-8\r\nx-seen: " + n +
               "\r\n" + (close ? "Connection: close\r\n" : "") +
               "Content-Length: " + std::to_string(body.size()) + "\r\n\r\n" + body;
    };
    EXPECT_EQ(answers, answer("200 OK", "1", "hello", false) +
                           answer("422 Unprocessable Entity", "2", "bad", false) +
                           answer("200 OK", "3", "", true));
    server.stop();
}

// Requests past the limits, broken ones, and ones that come in pieces, in chunks or after a
// "100 Continue", each get the answer a client expects.
TEST(HttpServerWire, LimitsBrokenAndPiecemealRequestsGetTheirAnswers) {
    auto router = std::make_shared<httpsrv::Router>();
    router->addSync("POST", "/echo", [](const httpsrv::Request& r) {
        return httpsrv::Response::text(200, r.header("x-n") + ":" + r.body);
    });
    httpsrv::ServerOptions options;
    options.maxBodyBytes = 1000;
    httpsrv::HttpServer server(router, options);
    std::string error;
    ASSERT_TRUE(server.start(&error)) << error;
    auto head = [](const std::string& fields) {
        return "POST /echo HTTP/1.1\r\nHost: x\r\nX-N: 7\r\n" + fields + "\r\n";
    };
    std::string manyFields;
    for (int i = 0; i < 3000; ++i) manyFields += "F" + std::to_string(i) + ": v\r\n";
    struct Case {
        std::string name, request, expected;
    } cases[] = {
        {"thousands of fields, one given again",
         head(manyFields + "x-N: 5\r\nContent-Length: 2\r\nConnection: close\r\n") + "hi",
         "\r\n\r\n5:hi"},
        {"body over the limit", head("Content-Length: 1001\r\n"), "413 Payload Too Large"},
        {"header over the limit", head("X-Big: " + std::string(70000, 'b') + "\r\n"),
         "431 Request Header Fields Too Large"},
        {"not a request line", "GARBAGE\r\n\r\n", "400 Bad Request"},
        {"chunked body",
         head("Transfer-Encoding: chunked\r\nConnection: close\r\n") +
             "3\r\nabc\r\n2\r\nde\r\n0\r\n\r\n",
         "Content-Length: 7\r\n\r\n7:abcde"},
    };
    for (auto& c : cases) {
        Connection conn(server.port());
        auto answer = conn.sendAndReadAll(c.request);
        EXPECT_NE(answer.find(c.expected), std::string::npos) << c.name << ": " << answer;
    }
    {
        // The header in two pieces, the body later, the fields in any letter case.
        Connection conn(server.port());
        conn.write("POST /echo HTTP/1.1\r\nHost: x\r\nx-n: 8\r\nCont");
        conn.write("ent-Length: 5\r\n\r\n");
        conn.write("he");
        conn.write("llo");
        EXPECT_NE(conn.readUntil("8:hello").find("200 OK"), std::string::npos);
    }
    {
        Connection conn(server.port());
        conn.write("POST /echo HTTP/1.1\r\nHost: x\r\nX-N: 9\r\nContent-Length: 4\r\n");
        conn.write("Expect: 100-continue\r\n\r\n");
        EXPECT_EQ(conn.readUntil("\r\n\r\n"), "HTTP/1.1 100 Continue\r\n\r\n");
        conn.write("body");
        EXPECT_NE(conn.readUntil("9:body").find("200 OK"), std::string::npos);
        // The same connection goes on with the next request.
        conn.write(head("Content-Length: 2\r\n") + "ok");
        EXPECT_NE(conn.readUntil("7:ok").find("7:ok"), std::string::npos);
    }
    server.stop();
}

// A connection that sends nothing, or stops in the middle of a request, is closed after the
// idle time.
TEST(HttpServerWire, IdleConnectionsAreClosed) {
    httpsrv::ServerOptions options;
    options.idleTimeoutSeconds = 0.2;
    auto server = serve(options);
    Connection silent(server->port());
    Connection halfway(server->port());
    halfway.write("GET /ping HTTP/1.1\r\nHo");
    EXPECT_EQ(silent.readAll(), "");  // returns once the server has closed it
    EXPECT_EQ(halfway.readAll(), "");
    EXPECT_EQ(server->openConnections(), 0u);
    server->stop(0);
}

}  // namespace

// A handler's owner (a store whose writer has not answered yet) may still hold a connection
// when the server stops; the connection must go while the server's I/O is still there to
// close it (AddressSanitizer reports a use after free otherwise).
TEST(HttpServerStop, AConnectionAHandlerStillHoldsIsLetGoBeforeTheServerIsGone) {
    struct Parked {
        std::mutex mutex;
        std::condition_variable arrived;
        std::shared_ptr<httpsrv::Exchange> exchange;
        std::shared_ptr<std::atomic<bool>> gone = std::make_shared<std::atomic<bool>>(false);
        ~Parked() { *gone = true; }
    };
    auto parked = std::make_shared<Parked>();
    auto gone = parked->gone;
    auto router = std::make_shared<httpsrv::Router>();
    router->add("GET", "/park",
                [parked](const httpsrv::Request&, std::shared_ptr<httpsrv::Exchange> x) {
                    std::lock_guard lock(parked->mutex);
                    parked->exchange = std::move(x);  // never answered
                    parked->arrived.notify_all();
                });
    std::weak_ptr<Parked> watch = parked;
    parked.reset();  // the router's handler is its only owner now
    auto server =
        std::make_unique<httpsrv::HttpServer>(std::move(router), httpsrv::ServerOptions{});
    std::string error;
    ASSERT_TRUE(server->start(&error)) << error;
    Connection c(server->port());
    c.write("GET /park HTTP/1.1\r\nHost: x\r\n\r\n");
    {
        auto p = watch.lock();
        ASSERT_TRUE(p);
        std::unique_lock lock(p->mutex);
        // A bound on a broken server, not a timing assertion.
        ASSERT_TRUE(p->arrived.wait_for(lock, std::chrono::seconds(20),
                                        [&] { return p->exchange != nullptr; }));
    }
    server->stop(0);
    EXPECT_TRUE(*gone) << "the stopped server let go of its handlers";
    server.reset();
    EXPECT_EQ(c.readAll(), "");
}

// A stopped server has given its port back, while the object still exists: a server started
// next on that port (a restart on the same address) can listen there.
TEST(HttpServerStop, ItsPortIsFreeOnceStopReturns) {
    for (int round = 0; round < 20; ++round) {
        auto first = std::make_unique<httpsrv::HttpServer>(std::make_shared<httpsrv::Router>(),
                                                           httpsrv::ServerOptions{});
        std::string error;
        ASSERT_TRUE(first->start(&error)) << error;
        Connection c(first->port());  // a connection that is open when the server stops
        httpsrv::ServerOptions same;
        same.port = first->port();
        first->stop(0);
        httpsrv::HttpServer next(std::make_shared<httpsrv::Router>(), same);
        ASSERT_TRUE(next.start(&error)) << "round " << round << ": " << error;
        next.stop(0);
    }
}
