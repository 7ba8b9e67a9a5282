// The ranking script over loopback: a real server (its 2 HTTP threads and the board's
// writer pinned to cores 0-1) with 100,000 players on one game's board, and client
// threads on other cores posting "getrank" for random players, each on a new connection
// per request or on one kept-alive connection (each report also moves
// the player's experience, so the board changes as it is read). Prints requests per
// second and the latency percentiles in milliseconds.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <thread>
#include <vector>

#include "sdk/db/http_call.h"
#include "server/ranking/board_store.h"
#include "server/ranking/device_registry.h"
#include "server_bench_support.h"

namespace {

// Seeds a board and the matching device secrets into one SQLite file, starts the server on that
// directory and lets client threads post forms to it. Names and secrets are computed from a
// player's index, so clients can rebuild what was seeded without sharing a table. Each thread
// records latencies in its own vector, and the main thread merges them after joining. KeepAlive is
// a small HTTP client that carries the reused-connection runs; the others go through the SDK's
// httpCall.
constexpr int kPlayers = 100'000;

std::string deviceOf(int i) { return "bench" + std::to_string(i); }
// Pads with x to exactly 32 characters: index 7 gives "s7" and 30 x's. The text before the padding
// must not exceed 32, or the unsigned subtraction would wrap; the largest index, 99999, uses 6.
std::string secretOf(int i) {
    std::string s = "s" + std::to_string(i);
    return s + std::string(32 - s.size(), 'x');
}

// One keep-alive connection, as a phone's HTTP stack keeps one to its server.
class KeepAlive {
  public:
    explicit KeepAlive(int port) : port_(port) {}
    ~KeepAlive() { closeSocket(); }
    // Posts the form; the status (0 on a broken connection), and the body into `body`.
    int post(const std::string& path, const std::string& form, std::string& body) {
        // A kept connection may have been closed by the server since the last post, so a first
        // failure is followed by one more try on a new socket, which sends the whole form again.
        for (int attempt = 0; attempt < 2; ++attempt) {
            if (fd_ < 0 && !connectSocket()) return 0;
            const std::string request = "POST " + path +
                                        " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: "
                                        "application/x-www-form-urlencoded\r\nContent-Length: " +
                                        std::to_string(form.size()) + "\r\n\r\n" + form;
            // MSG_NOSIGNAL turns a write to a closed connection into an error return instead of a
            // SIGPIPE that would end the process. A partial send counts as a failure too.
            if (::send(fd_, request.data(), request.size(), MSG_NOSIGNAL) ==
                ssize_t(request.size()))
                if (int status = readReply(body)) return status;
            closeSocket();
        }
        return 0;
    }

  private:
    bool connectSocket() {
        fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port_));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // Switches off Nagle's algorithm, so a small request is not held back waiting for an
        // acknowledgement and the delay does not show up as latency.
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) return true;
        closeSocket();
        return false;
    }
    void closeSocket() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
        // Bytes of a broken reply must not be taken for the start of the next connection's first
        // one.
        buffer_.clear();
    }
    // Reads one reply and returns its status, or 0 if the connection ends first. The body's length
    // comes from Content-Length alone; without that header the body is empty.
    int readReply(std::string& body) {
        size_t headerEnd;
        while ((headerEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
            if (!fill()) return 0;
        std::string head = buffer_.substr(0, headerEnd);
        // Header names are case-insensitive, so the head is lowercased before the search.
        std::transform(head.begin(), head.end(), head.begin(),
                       [](unsigned char ch) { return char(std::tolower(ch)); });
        size_t length = 0;
        if (auto at = head.find("content-length:"); at != std::string::npos)
            length = std::stoul(head.substr(at + 15));
        while (buffer_.size() < headerEnd + 4 + length)
            if (!fill()) return 0;
        body = buffer_.substr(headerEnd + 4, length);
        // Removes just this reply; bytes received beyond it stay for the next call.
        buffer_.erase(0, headerEnd + 4 + length);
        // In "http/1.1 200 ok" the status is the three characters from index 9.
        return head.size() > 12 ? std::stoi(head.substr(9, 3)) : 0;
    }
    bool fill() {
        char chunk[16384];
        const ssize_t n = ::recv(fd_, chunk, sizeof chunk, 0);
        if (n <= 0) return false;
        buffer_.append(chunk, size_t(n));
        return true;
    }
    int port_;
    int fd_ = -1;
    std::string buffer_;
};

// The fixed generator seed gives the same board on each run. The board is closed before the
// registry opens the same file to bind the secrets.
bool seed(const std::string& dataDir, std::string* error) {
    const std::string file = dataDir + "/jackpot.sqlite";
    auto board = ranking::BoardStore::open(file, error);
    if (!board) return false;
    std::vector<ranking::PlayerReport> reports;
    std::vector<std::pair<std::string, std::string>> secrets;
    std::mt19937 rng(7);
    for (int i = 0; i < kPlayers; ++i) {
        ranking::PlayerReport r;
        r.game = "Game";
        r.device = deviceOf(i);
        r.name = "Player " + std::to_string(i);
        r.level = int(rng() % 60) + 1;
        r.exp = std::int64_t(rng() % 1'000'000);
        r.credit = std::to_string(rng() % 100000);
        r.avatar = std::to_string(rng() % 12);
        reports.push_back(std::move(r));
        secrets.emplace_back(deviceOf(i), secretOf(i));
    }
    if (!board->reportAll(reports, error)) return false;
    board->close();
    ranking::DeviceRegistryOptions o;
    o.file = file;
    auto registry = ranking::DeviceRegistry::open(o, error);
    return registry && registry->bindAll(secrets);
}

void BM_Getrank(benchmark::State& state) {
    const int clients = int(state.range(0));
    const bool keepAlive = state.range(1) != 0;
    const std::string dir = benchsupport::freshDir("getrank");
    std::string error;
    if (!seed(dir, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    // Threads inherit the affinity of the thread that starts them, so the order matters: pin,
    // start the server, then pin again for the clients. With two or fewer allowed cores the second
    // call changes nothing and both sides share cores.
    benchsupport::pinTo(0, 2);
    server::ServeOptions o;
    o.dataDir = dir;
    o.threads = 2;
    auto srv = server::Server::start(o, &error);
    benchsupport::pinTo(2, 13);
    if (!srv) {
        state.SkipWithError(error.c_str());
        return;
    }
    const std::string path = "/SLOTs/PHP/Control.php";
    const std::string url = srv->url() + path;
    constexpr int kPerClient = 1500;
    std::vector<double> latencies;
    long long total = 0, failed = 0;
    double elapsed = 0;
    for (auto _ : state) {
        // Sized before the threads start, so the outer vector does not move and each thread
        // appends to its own element without a lock.
        std::vector<std::vector<double>> perClient(static_cast<size_t>(clients));
        std::atomic<long long> bad{0};
        const auto t0 = std::chrono::steady_clock::now();
        std::vector<std::thread> threads;
        for (int c = 0; c < clients; ++c)
            threads.emplace_back([&, c] {
                // A different seed for each client gives each its own sequence of players,
                // repeatable from run to run.
                std::mt19937 rng(unsigned(c) * 7919u + 1);
                sdk::detail::HttpCall call;
                call.method = "POST";
                call.url = url;
                call.headers["Content-Type"] = "application/x-www-form-urlencoded";
                // Connects on its first post, so it opens no socket in the runs with a new
                // connection per request.
                KeepAlive connection(srv->port());
                std::string body;
                for (int i = 0; i < kPerClient; ++i) {
                    const int p = int(rng() % kPlayers);
                    call.body = "type=getrank&game=Game&name=Player%20" + std::to_string(p) +
                                "&device=" + deviceOf(p) +
                                "&exp=" + std::to_string(rng() % 1'000'000) +
                                "&level=" + std::to_string(rng() % 60 + 1) +
                                "&credit=100&avatar=3&secret=" + secretOf(p);
                    // The clock starts once the form is built, so only the exchange is timed,
                    // including the connect where there is one.
                    const auto s0 = std::chrono::steady_clock::now();
                    int status = 0;
                    if (keepAlive) {
                        status = connection.post(path, call.body, body);
                    } else {
                        auto reply = sdk::detail::httpCall(call);
                        status = reply.status;
                        body = std::move(reply.body);
                    }
                    perClient[size_t(c)].push_back(
                        benchsupport::seconds(std::chrono::steady_clock::now() - s0) * 1000);
                    // A failed request still counts in the latencies and the total; the "failed"
                    // counter tells how many there were.
                    if (status != 200 || body.find("\"Rank\"") == std::string::npos) ++bad;
                }
            });
        // Joining ends all writes to perClient and bad before they are read below.
        for (auto& t : threads) t.join();
        elapsed += benchsupport::seconds(std::chrono::steady_clock::now() - t0);
        for (auto& v : perClient) latencies.insert(latencies.end(), v.begin(), v.end());
        total += (long long)clients * kPerClient;
        failed += bad.load();
    }
    // The server is stopped and destroyed before its data directory is deleted. The error_code
    // overload keeps a failed removal from throwing.
    srv->stop();
    srv.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    state.counters["requests_per_s"] = benchmark::Counter(double(total) / elapsed);
    state.counters["p50_ms"] = benchmark::Counter(benchsupport::percentile(latencies, 0.50));
    state.counters["p99_ms"] = benchmark::Counter(benchsupport::percentile(latencies, 0.99));
    state.counters["failed"] = benchmark::Counter(double(failed));
}
// One iteration is already a full load: 8 clients send 12,000 requests and 32 send 48,000. Real
// time is used because the work happens on other threads, which the main thread's CPU time would
// miss.
BENCHMARK(BM_Getrank)
    ->ArgNames({"clients", "keepAlive"})
    ->Args({8, 0})
    ->Args({32, 0})
    ->Args({8, 1})
    ->Args({32, 1})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
