// Acknowledged durable partial updates per second through the server over loopback:
// 64 clients, each on its own keep-alive connection, each sending PATCH /Users/<uid>.json
// and waiting for the answer before the next. The server (HTTP threads and the committer)
// runs on 2 cores; the clients on others. Answers come only after the commit is on disk.
//
//   bench_server_updates [--clients 64] [--seconds 5] [--server-cores 2] [--data DIR]
#include <spdlog/spdlog.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>

#include "server/treedb/tree_db.h"
#include "server_bench_support.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {
struct Stats {
    std::atomic<bool> measuring{false};
    std::atomic<bool> stop{false};
    std::atomic<long> acked{0};
    std::atomic<long> failed{0};
    std::mutex mutex;
    std::vector<double> latencies;
};

class Client : public std::enable_shared_from_this<Client> {
  public:
    Client(asio::io_context& ioc, tcp::endpoint ep, benchsupport::User user, Stats& stats)
        : stream_(ioc), ep_(ep), user_(std::move(user)), stats_(stats) {}
    void start() {
        stream_.async_connect(ep_, [self = shared_from_this()](beast::error_code ec) {
            if (ec) {
                std::cerr << "connect: " << ec.message() << "\n";
                return;
            }
            self->next();
        });
    }

  private:
    void next() {
        if (stats_.stop) return;
        ++n_;
        req_ = {http::verb::patch, "/Users/" + user_.uid + ".json", 11};
        req_.set(http::field::host, "127.0.0.1");
        req_.set(http::field::authorization, "Bearer " + user_.idToken);
        req_.set(http::field::content_type, "application/json");
        // Like the game's client: every write carries its own idempotency key.
        char key[40];
        std::snprintf(
            key, sizeof key, "%012llx%016llx",
            static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count()),
            static_cast<unsigned long long>(std::hash<std::string>{}(user_.uid) + n_));
        req_.set("Idempotency-Key", key);
        req_.body() = "{\"spins\":" + std::to_string(n_ % 3) +
                      ",\"tokens\":" + std::to_string(n_ * 10) +
                      ",\"points\":" + std::to_string(n_) +
                      ".25,\"videoWatchedCount\":" + std::to_string(n_) + "}";
        req_.prepare_payload();
        sent_ = Clock::now();
        http::async_write(stream_, req_, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->fail(ec);
            self->res_ = {};
            http::async_read(
                self->stream_, self->buffer_, self->res_, [self](beast::error_code ec, size_t) {
                    if (ec) return self->fail(ec);
                    if (self->stats_.measuring) {
                        if (self->res_.result_int() == 200) {
                            ++self->stats_.acked;
                            double ms = benchsupport::seconds(Clock::now() - self->sent_) * 1000;
                            std::lock_guard lock(self->stats_.mutex);
                            self->stats_.latencies.push_back(ms);
                        } else {
                            ++self->stats_.failed;
                        }
                    }
                    self->next();
                });
        });
    }
    void fail(beast::error_code ec) {
        if (!stats_.stop) std::cerr << "client: " << ec.message() << "\n";
    }
    beast::tcp_stream stream_;
    tcp::endpoint ep_;
    benchsupport::User user_;
    Stats& stats_;
    long n_ = 0;
    http::request<http::string_body> req_;
    http::response<http::string_body> res_;
    beast::flat_buffer buffer_;
    Clock::time_point sent_;
};
// The machine's redis-benchmark SET figure with 64 clients, redis pinned to the same cores:
// redis as installed (no fsync), and with appendfsync always (durable like our answers).
void redisComparison(int serverCores) {
    if (std::system(
            "command -v redis-server > /dev/null && command -v redis-benchmark > /dev/null") != 0) {
        std::printf(
            "  redis-benchmark: not installed (scripts/packages.txt lists redis-server, "
            "redis-tools)\n");
        return;
    }
    auto dir = benchsupport::freshDir("redis");
    std::string cores = "0-" + std::to_string(serverCores - 1);
    for (bool durable : {false, true}) {
        std::string port = durable ? "26380" : "26379";
        std::string start =
            "taskset -c " + cores + " redis-server --port " + port + " --dir " + dir +
            " --save '' --daemonize yes --pidfile " + dir + "/redis.pid --logfile " + dir +
            "/redis.log" +
            (durable ? " --appendonly yes --appendfsync always" : " --appendonly no");
        if (std::system(start.c_str()) != 0) continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::string run = "taskset -c " + std::to_string(serverCores) + "-" +
                          std::to_string(std::thread::hardware_concurrency() - 1) +
                          " redis-benchmark -p " + port +
                          " -t set -c 64 -n 200000 -q 2>/dev/null | tr '\\r' '\\n' | grep "
                          "'requests per second' | tail -1";
        std::printf("  redis-benchmark -t set -c 64 (%s): ",
                    durable ? "appendfsync always" : "as installed");
        std::fflush(stdout);
        std::system(run.c_str());
        std::system(("kill $(cat " + dir + "/redis.pid)").c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
    }
    std::filesystem::remove_all(dir);
}
}  // namespace

int main(int argc, char** argv) {
    int clients = 64, serverCores = 2;
    double duration = 5;
    std::string data;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--clients") clients = std::atoi(argv[i + 1]);
        if (a == "--seconds") duration = std::atof(argv[i + 1]);
        if (a == "--server-cores") serverCores = std::atoi(argv[i + 1]);
        if (a == "--data") data = argv[i + 1];
    }
    if (data.empty()) data = benchsupport::freshDir("updates");
    spdlog::set_level(spdlog::level::warn);

    benchsupport::pinTo(0, serverCores);
    server::ServeOptions options;
    options.dataDir = data;
    options.threads = serverCores;
    std::string error;
    auto srv = server::Server::start(options, &error);
    if (!srv) {
        std::cerr << error << "\n";
        return 1;
    }
    std::vector<benchsupport::User> users;
    for (int i = 0; i < clients; ++i)
        users.push_back(benchsupport::signUp(*srv, "p" + std::to_string(i) + "@bench"));

    benchsupport::pinTo(serverCores,
                        static_cast<int>(std::thread::hardware_concurrency()) - serverCores);
    asio::io_context ioc;
    Stats stats;
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), srv->port());
    for (auto& u : users) std::make_shared<Client>(ioc, ep, u, stats)->start();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            pthread_setname_np(pthread_self(), "bench-client");
            ioc.run();
        });

    std::this_thread::sleep_for(std::chrono::seconds(1));  // warm-up
    auto commitsBefore = srv->database().stats().commits;
    auto flushesBefore = srv->database().stats().flushes;
    auto start = Clock::now();
    stats.measuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(duration));
    stats.measuring = false;
    double elapsed = benchsupport::seconds(Clock::now() - start);
    auto commits = srv->database().stats().commits - commitsBefore;
    auto flushes = srv->database().stats().flushes - flushesBefore;
    stats.stop = true;
    ioc.stop();
    for (auto& t : threads) t.join();

    std::printf(
        "server_updates: %d clients, server on %d cores, data in %s (WAL, synchronous=FULL)\n",
        clients, serverCores, data.c_str());
    std::printf("  acknowledged durable partial updates/s: %.0f\n", stats.acked / elapsed);
    std::printf("  transactions/s: %.0f (%.1f updates each), disk flushes/s: %.0f\n",
                commits / elapsed, commits ? double(stats.acked) / double(commits) : 0.0,
                flushes / elapsed);
    std::printf("  latency ms: p50 %.2f  p99 %.2f   refused: %ld\n",
                benchsupport::percentile(stats.latencies, 0.5),
                benchsupport::percentile(stats.latencies, 0.99), stats.failed.load());
    srv->stop();
    std::filesystem::remove_all(data);
    redisComparison(serverCores);
    return 0;
}
