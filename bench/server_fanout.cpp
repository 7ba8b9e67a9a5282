// One write fanned out to 1,000 event-stream listeners: the time from handing the write to
// the server until each listener has read its event (the commit to disk included).
// The server runs on 2 cores; the listeners on others.
//
//   bench_server_fanout [--listeners 1000] [--writes 200] [--server-cores 2]
#include <spdlog/spdlog.h>
#include <sys/resource.h>

#include <boost/asio.hpp>
#include <cstdio>
#include <cstdlib>

#include "server/treedb/tree_db.h"
#include "server_bench_support.h"

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {
struct Shared {
    std::mutex mutex;
    std::condition_variable changed;
    long target = -1;  // the value being fanned out
    Clock::time_point sentAt;
    int received = 0;
    std::vector<double> latencies;  // ms
    std::vector<double> commits;    // ms until the write was on disk
    int connected = 0;
};

class Listener : public std::enable_shared_from_this<Listener> {
  public:
    Listener(asio::io_context& ioc, tcp::endpoint ep, std::string request, Shared& shared)
        : socket_(ioc), ep_(ep), request_(std::move(request)), shared_(shared) {}
    void start() {
        socket_.async_connect(ep_, [self = shared_from_this()](boost::system::error_code ec) {
            if (ec) return;
            asio::async_write(self->socket_, asio::buffer(self->request_),
                              [self](boost::system::error_code ec, size_t) {
                                  if (!ec) self->read();
                              });
        });
    }

  private:
    void read() {
        socket_.async_read_some(asio::buffer(chunk_), [self = shared_from_this()](
                                                          boost::system::error_code ec, size_t n) {
            if (ec) return;
            self->buffer_.append(self->chunk_, n);
            self->scan();
            self->read();
        });
    }
    void scan() {
        for (;;) {
            auto at = buffer_.find("\"data\":");
            if (at == std::string::npos) break;
            auto end = buffer_.find('}', at);
            if (end == std::string::npos) break;
            std::string number = buffer_.substr(at + 7, end - at - 7);
            buffer_.erase(0, end + 1);
            long v = number == "null" ? 0 : std::atol(number.c_str());
            auto now = Clock::now();
            std::lock_guard lock(shared_.mutex);
            if (!connectedOnce_) {
                connectedOnce_ = true;
                ++shared_.connected;
                shared_.changed.notify_all();
                continue;
            }
            if (v == shared_.target) {
                shared_.latencies.push_back(benchsupport::seconds(now - shared_.sentAt) * 1000);
                ++shared_.received;
                shared_.changed.notify_all();
            }
        }
        if (buffer_.size() > 65536) buffer_.erase(0, buffer_.size() - 1024);
    }
    tcp::socket socket_;
    tcp::endpoint ep_;
    std::string request_;
    Shared& shared_;
    char chunk_[4096];
    std::string buffer_;
    bool connectedOnce_ = false;
};
}  // namespace

int main(int argc, char** argv) {
    int listeners = 1000, writes = 200, serverCores = 2;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--listeners") listeners = std::atoi(argv[i + 1]);
        if (a == "--writes") writes = std::atoi(argv[i + 1]);
        if (a == "--server-cores") serverCores = std::atoi(argv[i + 1]);
    }
    rlimit lim{};
    getrlimit(RLIMIT_NOFILE, &lim);
    lim.rlim_cur = lim.rlim_max;
    setrlimit(RLIMIT_NOFILE, &lim);
    spdlog::set_level(spdlog::level::warn);

    benchsupport::pinTo(0, serverCores);
    auto dir = benchsupport::freshDir("fanout");
    server::ServeOptions options;
    options.dataDir = dir;
    options.threads = serverCores;
    options.maxStreamsPerUser = 20000;  // one user watches from every listener
    std::string error;
    auto srv = server::Server::start(options, &error);
    if (!srv) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    auto user = benchsupport::signUp(*srv, "watcher@bench");
    auto tick = *treedb::Path::parse("Controller/tick");
    srv->database().writeAndWait(treedb::WriteRequest::set(tick, 0));

    benchsupport::pinTo(serverCores,
                        static_cast<int>(std::thread::hardware_concurrency()) - serverCores);
    asio::io_context ioc;
    Shared shared;
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), srv->port());
    std::string request =
        "GET /Controller/tick.json HTTP/1.1\r\nHost: 127.0.0.1\r\nAccept: text/event-stream\r\n"
        "Authorization: Bearer " +
        user.idToken + "\r\n\r\n";
    for (int i = 0; i < listeners; ++i)
        std::make_shared<Listener>(ioc, ep, request, shared)->start();
    std::vector<std::thread> threads;
    for (int i = 0; i < 2; ++i) threads.emplace_back([&] { ioc.run(); });
    {
        std::unique_lock lock(shared.mutex);
        if (!shared.changed.wait_for(lock, std::chrono::seconds(30),
                                     [&] { return shared.connected == listeners; })) {
            std::fprintf(stderr, "only %d of %d listeners connected\n", shared.connected,
                         listeners);
            return 1;
        }
    }
    std::vector<double> lastDelivery;  // per write: when the last listener had it
    int incomplete = 0;
    for (long w = 1; w <= writes; ++w) {
        {
            std::lock_guard lock(shared.mutex);
            shared.target = w;
            shared.received = 0;
            shared.sentAt = Clock::now();
        }
        auto sentAt = shared.sentAt;
        srv->database().write(
            treedb::WriteRequest::set(tick, w), [&shared, sentAt](const treedb::WriteOutcome&) {
                std::lock_guard lock(shared.mutex);
                shared.commits.push_back(benchsupport::seconds(Clock::now() - sentAt) * 1000);
            });
        std::unique_lock lock(shared.mutex);
        if (!shared.changed.wait_for(lock, std::chrono::seconds(2),
                                     [&] { return shared.received == listeners; }))
            ++incomplete;
        lastDelivery.push_back(benchsupport::seconds(Clock::now() - shared.sentAt) * 1000);
        lock.unlock();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::printf(
        "server_fanout: %d listeners on one path, %d writes, server on %d cores (commit to disk "
        "included)\n",
        listeners, writes, serverCores);
    std::printf("  delivery latency ms: p50 %.2f  p99 %.2f  max %.2f\n",
                benchsupport::percentile(shared.latencies, 0.5),
                benchsupport::percentile(shared.latencies, 0.99),
                benchsupport::percentile(shared.latencies, 1.0));
    std::printf("  commit to disk ms: p50 %.2f  p99 %.2f\n",
                benchsupport::percentile(shared.commits, 0.5),
                benchsupport::percentile(shared.commits, 0.99));
    std::printf("  last listener reached ms: p50 %.2f  p99 %.2f   incomplete writes: %d\n",
                benchsupport::percentile(lastDelivery, 0.5),
                benchsupport::percentile(lastDelivery, 0.99), incomplete);
    ioc.stop();
    for (auto& t : threads) t.join();
    srv->stop();
    std::filesystem::remove_all(dir);
    return 0;
}
