// Acknowledged durable partial updates per second through the server over loopback:
// 64 clients, each on its own keep-alive connection, each sending PATCH /Users/<uid>.json
// and waiting for the answer before the next. The server (HTTP threads and the committer)
// runs on 2 cores; the clients on others. Answers come only after the commit is on disk.
// Beside it, in turns with it (the disk's flush time drifts on a shared machine), redis with
// appendfsync always on the same cores, driven by redis-benchmark with as many clients doing
// the same work: the same four fields of one of as many records (HSET); SET of one key too.
//
//   bench_server_updates [--clients 64] [--seconds 3] [--rounds 3] [--server-cores 2]
//                        [--data DIR]
#include <spdlog/spdlog.h>

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <cstdio>
#include <cstdlib>
#include <iostream>
#include <map>
#include <optional>

#include "server/treedb/tree_db.h"
#include "server_bench_support.h"

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using Clock = std::chrono::steady_clock;

namespace {
// Declared ahead because Stats holds shared pointers to clients while each Client holds a
// reference to Stats.
class Client;
struct Stats {
    // True only during a turn. Answers that arrive outside one are not counted, which keeps the
    // warm-up and the restart after redis out of the figures.
    std::atomic<bool> measuring{false};
    // Read at the top of next(): once it is set, a client sends nothing more.
    std::atomic<bool> stop{false};
    // Paused clients park here after their answer, while redis has the cores.
    std::atomic<bool> paused{false};
    // Guards parked, which client threads fill and the main thread counts in pause() and empties
    // in resume().
    std::mutex parkedMutex;
    std::vector<std::shared_ptr<Client>> parked;
    // Answers with status 200 that came in during a turn. It grows over the whole run, so main
    // takes differences per turn.
    std::atomic<long> acked{0};
    std::atomic<long> failed{0};
    // Guards latencies while clients run. Main reads the vector without it, but only after the
    // client threads are joined.
    std::mutex mutex;
    std::vector<double> latencies;
};

// One connection running a closed loop: next() writes a request, the write handler starts the
// read, and the read handler calls next() again. Only one step is outstanding at a time, so the
// members need no lock although eight threads run the io_context. Each handler holds a shared_ptr
// to the client, and that alone keeps it alive between steps, or its entry in Stats::parked while
// it is paused.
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

    // Sends the next update, or ends or parks the loop. It runs only when no request is in flight,
    // so a parked client has nothing outstanding at the server.
    void next() {
        if (stats_.stop) return;
        if (stats_.paused) {
            std::lock_guard lock(stats_.parkedMutex);
            // The parked list now owns the client, since no pending handler refers to it any more.
            // resume() hands it back to the io_context.
            stats_.parked.push_back(shared_from_this());
            return;
        }
        // Counts this client's requests from 1 and feeds both the key and the body, so successive
        // bodies from one client differ.
        ++n_;
        // A whole new request replaces the old one, so no header carries over. 11 means HTTP/1.1,
        // where the connection stays open by default.
        req_ = {http::verb::patch, "/Users/" + user_.uid + ".json", 11};
        req_.set(http::field::host, "127.0.0.1");
        req_.set(http::field::authorization, "Bearer " + user_.idToken);
        req_.set(http::field::content_type, "application/json");
        // Like the game's client: every write carries its own idempotency key.
        char key[40];
        // 12 hex digits of wall-clock milliseconds, then 16 of the uid's hash plus n_, which makes
        // 28 characters and fits the buffer with its terminator. Because n_ grows with each
        // request, two writes of one client in the same millisecond still get different keys.
        std::snprintf(
            key, sizeof key, "%012llx%016llx",
            static_cast<unsigned long long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                                std::chrono::system_clock::now().time_since_epoch())
                                                .count()),
            static_cast<unsigned long long>(std::hash<std::string>{}(user_.uid) + n_));
        // The body that follows depends on n_ alone: for n_ = 7 it is
        // {"points":7.25,"spins":1,"tokens":70,"videoWatchedCount":7}.
        req_.set("Idempotency-Key", key);
        // The body as the game's client writes it: members in children order, no spaces.
        req_.body() = "{\"points\":" + std::to_string(n_) +
                      ".25,\"spins\":" + std::to_string(n_ % 3) +
                      ",\"tokens\":" + std::to_string(n_ * 10) +
                      ",\"videoWatchedCount\":" + std::to_string(n_) + "}";
        // Sets Content-Length from the body, so it has to come after the body is assigned.
        req_.prepare_payload();
        // Taken after the request is built, so the latency runs from the start of the write to the
        // end of the read.
        sent_ = Clock::now();
        http::async_write(stream_, req_, [self = shared_from_this()](beast::error_code ec, size_t) {
            if (ec) return self->fail(ec);
            // Beast expects an empty message to read into. buffer_ is kept instead, because it may
            // hold bytes received beyond the end of the last answer.
            self->res_ = {};
            http::async_read(
                self->stream_, self->buffer_, self->res_, [self](beast::error_code ec, size_t) {
                    if (ec) return self->fail(ec);
                    // Tested when the answer arrives, not when the request was sent: one sent just
                    // before a turn and answered in it counts, with its full latency.
                    if (self->stats_.measuring) {
                        if (self->res_.result_int() == 200) {
                            ++self->stats_.acked;
                            double ms = benchsupport::seconds(Clock::now() - self->sent_) * 1000;
                            std::lock_guard lock(self->stats_.mutex);
                            self->stats_.latencies.push_back(ms);
                        } else {
                            // Any status other than 200 lands here and leaves no latency behind.
                            // The connection is still good, so the loop goes on.
                            ++self->stats_.failed;
                        }
                    }
                    self->next();
                });
        });
    }

  private:
    // Transport errors end the client's loop, as no further step is started. They are printed, not
    // added to failed, and kept quiet once stop is set.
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
// redis pinned to the server's cores, driven by redis-benchmark SET with as many clients from
// the other cores: as installed (no fsync), or with appendfsync always (durable like our
// answers).
class Redis {
  public:
    // The shell's exit status is 0 only when both programs are found.
    static bool available() {
        return std::system(
                   "command -v redis-server > /dev/null && command -v redis-benchmark > "
                   "/dev/null") == 0;
    }
    // Starts redis as a daemon in a fresh directory on a free port. An empty --save turns
    // snapshots off, so the append-only file is what makes the durable variant write to disk.
    Redis(bool durable, int serverCores, int clients)
        : dir_(benchsupport::freshDir(durable ? "redis-always" : "redis")),
          port_(std::to_string(benchsupport::freeLoopbackPort())),
          serverCores_(serverCores),
          clients_(clients) {
        // taskset is needed because a child process inherits its parent's cores, and main has
        // moved to the clients' cores by the time this runs.
        std::string start =
            "taskset -c " + benchsupport::coreList(0, serverCores) + " redis-server --port " +
            port_ + " --dir " + dir_ + " --save '' --daemonize yes --pidfile " + dir_ +
            "/redis.pid --logfile " + dir_ + "/redis.log" +
            (durable ? " --appendonly yes --appendfsync always" : " --appendonly no");
        // A zero status only says that the daemon was launched, not that it listens yet, hence the
        // ping loop: up to 100 tries, 50 ms apart, so about 5 s of waiting.
        started_ = std::system(start.c_str()) == 0;
        // Until it answers.
        for (int i = 0; started_ && i < 100; ++i) {
            if (std::system(("redis-cli -p " + port_ + " ping > /dev/null 2>&1").c_str()) == 0)
                return;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        // Reached when the launch failed or no ping was answered; perSecond() then returns 0
        // without running anything.
        started_ = false;
    }
    // Stops the daemon through its pid file, then gives it 300 ms to exit before its directory is
    // deleted.
    ~Redis() {
        std::system(("kill $(cat " + dir_ + "/redis.pid) 2> /dev/null").c_str());
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        std::filesystem::remove_all(dir_);
    }
    // What redis-benchmark drives: SET of one key (its default), or the same work as one of
    // our updates, the same four fields of one of as many records as there are clients.
    enum class Work { OneKeySet, SameUpdate };
    // Static, as main also prints the result as a label. With -r 64, redis-benchmark replaces
    // __rand_int__ by a random number from 0 to 63, so 64 clients share 64 records.
    static std::string command(Work w, int clients) {
        if (w == Work::OneKeySet) return "-t set";
        return "-r " + std::to_string(clients) +
               " HSET user:__rand_int__ spins 1 tokens 10 points 1.25 videoWatchedCount 7";
    }
    // Requests per second over `requests` requests; 0 when it could not run.
    double perSecond(long requests, Work work) {
        if (!started_) return 0;
        // With -q, redis-benchmark redraws its progress on one line using carriage returns. tr
        // turns these into line ends, so that grep and tail can pick the last, final figure.
        std::string run = "taskset -c " +
                          benchsupport::coreList(serverCores_, benchsupport::coreCount()) +
                          " redis-benchmark -p " + port_ + " -c " + std::to_string(clients_) +
                          " -n " + std::to_string(requests) + " -q " + command(work, clients_) +
                          " 2>/dev/null | tr '\\r' '\\n' | grep 'requests per second' | tail -1";
        FILE* out = ::popen(run.c_str(), "r");
        if (!out) return 0;
        char line[512] = {};
        std::string text;
        while (std::fgets(line, sizeof line, out)) text += line;
        ::pclose(out);
        // "<command>: 8192.25 requests per second, ..." (the command has colons of its own).
        auto figure = text.find(" requests per second");
        // Searches backwards from the figure, since the colon in "user:__rand_int__" comes
        // earlier. For "...videoWatchedCount 7: 8192.25 requests per second" the nearest colon is
        // the one before 8192.25, and atof skips the blank. Without a match the result is 0.
        auto colon = figure == std::string::npos ? figure : text.rfind(':', figure);
        return colon == std::string::npos ? 0 : std::atof(text.c_str() + colon + 1);
    }

  private:
    std::string dir_, port_;
    int serverCores_, clients_;
    bool started_ = false;
};

double median(std::vector<double> v) { return benchsupport::percentile(std::move(v), 0.5); }
}  // namespace

int main(int argc, char** argv) {
    int clients = 64, serverCores = 2, rounds = 3, serverThreads = 0;
    double duration = 3;
    std::string data;
    // Options come in name and value pairs. A last name without a value is ignored, and so is an
    // unknown name together with its value.
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--clients") clients = std::atoi(argv[i + 1]);
        if (a == "--seconds") duration = std::atof(argv[i + 1]);
        // At least one turn, also when the value is not a number and atoi gives 0.
        if (a == "--rounds") rounds = std::max(1, std::atoi(argv[i + 1]));
        if (a == "--server-cores") serverCores = std::atoi(argv[i + 1]);
        if (a == "--server-threads") serverThreads = std::atoi(argv[i + 1]);
        if (a == "--data") data = argv[i + 1];
    }
    if (data.empty()) data = benchsupport::freshDir("updates");
    spdlog::set_level(spdlog::level::warn);

    // Before the server starts, because new threads inherit the affinity of the thread that
    // creates them.
    benchsupport::pinTo(0, serverCores);
    server::ServeOptions options;
    options.dataDir = data;
    options.threads = serverThreads > 0 ? serverThreads : serverCores;
    std::string error;
    auto srv = server::Server::start(options, &error);
    if (!srv) {
        std::cerr << error << "\n";
        return 1;
    }
    std::vector<benchsupport::User> users;
    for (int i = 0; i < clients; ++i)
        users.push_back(benchsupport::signUp(*srv, "p" + std::to_string(i) + "@bench"));

    // Moves to the other cores only now that the server's threads exist; the client threads
    // created below inherit this set.
    benchsupport::pinTo(serverCores, benchsupport::coreCount() - serverCores);
    // Stays empty when redis is not installed; the turns then run back to back without pauses.
    std::optional<Redis> durableRedis;
    if (Redis::available()) durableRedis.emplace(true, serverCores, clients);
    asio::io_context ioc;
    auto work = asio::make_work_guard(ioc);  // parked clients leave it nothing to do
    Stats stats;
    tcp::endpoint ep(asio::ip::make_address("127.0.0.1"), srv->port());
    for (auto& u : users) std::make_shared<Client>(ioc, ep, u, stats)->start();
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            // Server and clients share this process, so CPU time is told apart by thread name.
            // This one matches neither of the server's prefixes.
            pthread_setname_np(pthread_self(), "bench-client");
            ioc.run();
        });
    // Clears the flag before releasing anyone; otherwise a client would park again at once. Each
    // next() is posted, so it runs on the client threads and not on the caller's.
    auto resume = [&] {
        stats.paused = false;
        std::vector<std::shared_ptr<Client>> parked;
        {
            std::lock_guard lock(stats.parkedMutex);
            parked.swap(stats.parked);
        }
        for (auto& c : parked) asio::post(ioc, [c] { c->next(); });
    };
    // A client parks only after its answer, so when this returns no update is in flight and redis
    // does not compete with the server's work.
    auto pause = [&] {
        stats.paused = true;
        // Until every client has had its answer and parked.
        for (;;) {
            {
                std::lock_guard lock(stats.parkedMutex);
                if (static_cast<int>(stats.parked.size()) == clients) return;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    };

    std::this_thread::sleep_for(std::chrono::seconds(1));  // warm-up
    std::vector<double> ours, theirs, ratios;
    long acked = 0;
    double measured = 0;
    // Taken after the warm-up, so the database figures leave out the sign-ups and the first
    // second.
    auto before = srv->database().stats();
    // The server's own threads: its network threads and the database's.
    const std::vector<std::string> serverThreadNames{"http-server", "treedb-"};
    double serverCpu = 0;
    // Per thread name, over our turns only: what each thread did and how often it waited.
    std::map<std::string, benchsupport::ThreadUsage> usage;
    // rfind with position 0 can match only at the start of the name, which makes this a prefix
    // test.
    auto isServerThread = [&](const std::string& name) {
        return std::any_of(serverThreadNames.begin(), serverThreadNames.end(),
                           [&](const std::string& p) { return name.rfind(p, 0) == 0; });
    };
    for (int round = 0; round < rounds; ++round) {
        long ackedBefore = stats.acked;
        double cpuBefore = benchsupport::threadCpuSeconds(serverThreadNames);
        auto usageBefore = benchsupport::threadUsage();
        auto start = Clock::now();
        stats.measuring = true;
        std::this_thread::sleep_for(std::chrono::duration<double>(duration));
        stats.measuring = false;
        serverCpu += benchsupport::threadCpuSeconds(serverThreadNames) - cpuBefore;
        for (auto& [name, u] : benchsupport::threadUsage()) {
            if (!isServerThread(name)) continue;
            // Times and counts add up over the turns, while the number of threads is simply the
            // latest one. A name that first appears during a turn gets an empty entry in
            // usageBefore, so its whole usage counts.
            auto& sum = usage[name];
            const auto& b = usageBefore[name];
            sum.threads = u.threads;
            sum.runSeconds += u.runSeconds - b.runSeconds;
            sum.queuedSeconds += u.queuedSeconds - b.queuedSeconds;
            sum.waits += u.waits - b.waits;
            sum.preempted += u.preempted - b.preempted;
        }
        double elapsed = benchsupport::seconds(Clock::now() - start);
        double rate = double(stats.acked - ackedBefore) / elapsed;
        acked += stats.acked - ackedBefore;
        measured += elapsed;
        ours.push_back(rate);
        if (!durableRedis) continue;
        pause();
        // About as long as our turn, at the rate redis had last.
        double last = theirs.empty() ? 10000 : theirs.back();
        // With the first guess of 10000/s and turns of 3 s this asks for 30000 requests. At 1200/s
        // it would be 3600, so the floor of 5000 applies, as it does after a run that gave 0.
        double sets = durableRedis->perSecond(std::max(5000L, static_cast<long>(last * duration)),
                                              Redis::Work::SameUpdate);
        theirs.push_back(sets);
        // A failed redis run gives 0 and is left out, so there may be fewer ratios than turns.
        if (sets > 0) ratios.push_back(rate / sets);
        resume();
        std::this_thread::sleep_for(std::chrono::milliseconds(300));  // connections warm again
    }
    // Read before the shutdown below, so its work does not enter the differences.
    auto after = srv->database().stats();
    auto commits = after.commits - before.commits;
    auto flushes = after.flushes - before.flushes;
    auto flushed = after.flushedWrites - before.flushedWrites;
    // Total microseconds to mean milliseconds: 12000 over 4 gives 3.00. With nothing to divide by
    // it gives 0.
    auto perEach = [](uint64_t micros, uint64_t n) {
        return n ? double(micros) / 1000.0 / double(n) : 0.0;
    };
    stats.stop = true;
    resume();
    // The work guard is still held, so run() would not return by itself and the joins would block.
    // Requests still in flight are abandoned.
    ioc.stop();
    for (auto& t : threads) t.join();

    std::printf(
        "server_updates: %d clients, server on %d cores, data in %s (WAL, flushed by the "
        "committer's flusher)\n",
        clients, serverCores, data.c_str());
    std::printf("  acknowledged durable partial updates/s: %.0f (median of %d turns of %.0f s:",
                median(ours), rounds, duration);
    for (double r : ours) std::printf(" %.0f", r);
    std::printf(")\n");
    // The figures below cover the server's turns and the pauses between them.
    std::printf(
        "  transactions: %.1f updates each, %.2f ms to write each, %.1f pages of log each\n",
        commits ? double(flushed) / double(commits) : 0.0,
        perEach(after.storeMicros - before.storeMicros, commits),
        commits ? double(after.logPages - before.logPages) / double(commits) : 0.0);
    std::printf(
        "  disk flushes: %.1f updates each, %.2f ms each, held %.2f ms each for writers on "
        "their way\n",
        flushes ? double(flushed) / double(flushes) : 0.0,
        perEach(after.flushMicros - before.flushMicros, flushes),
        perEach(after.gatherMicros - before.gatherMicros, flushes));
    std::printf("  in the database (accepted to on disk): %.2f ms per update\n",
                perEach(after.waitMicros - before.waitMicros, flushed));
    // CPU seconds of the server threads over the turns alone: 4.5 s in 90000 updates is 50 us
    // each, and over 3 s of measuring 1.50 cores busy.
    std::printf("  server CPU: %.0f us per update (%.2f of its %d cores busy in our turns)\n",
                acked ? serverCpu * 1e6 / double(acked) : 0.0,
                measured > 0 ? serverCpu / measured : 0.0, serverCores);
    if (acked > 0) {
        std::printf(
            "  server threads per update: us on a core, us runnable waiting for a core, waits "
            "(gave up the core), preempted\n");
        const double n = double(acked);
        for (auto& [name, u] : usage)
            std::printf("    %-16s x%d  run %5.1f  queued %5.1f  waits %.2f  preempted %.2f\n",
                        name.c_str(), u.threads, u.runSeconds * 1e6 / n, u.queuedSeconds * 1e6 / n,
                        double(u.waits) / n, double(u.preempted) / n);
    }
    std::printf("  latency ms: p50 %.2f  p99 %.2f   refused: %ld\n",
                benchsupport::percentile(stats.latencies, 0.5),
                benchsupport::percentile(stats.latencies, 0.99), stats.failed.load());
    // From here on the server is down, so the remaining redis runs have its cores to themselves.
    srv->stop();
    std::filesystem::remove_all(data);
    if (!durableRedis) {
        std::printf(
            "  redis-benchmark: not installed (scripts/packages.txt lists redis-server, "
            "redis-tools)\n");
        return 0;
    }
    std::printf("  redis-benchmark -c %d %s (appendfsync always), in the turns between:", clients,
                Redis::command(Redis::Work::SameUpdate, clients).c_str());
    for (double r : theirs) std::printf(" %.0f", r);
    std::printf("/s\n");
    std::printf("  ratio to redis with appendfsync always: %.2fx (median of the turns:",
                median(ratios));
    for (double r : ratios) std::printf(" %.2f", r);
    std::printf(")\n");
    double lastRate = theirs.empty() ? 10000 : theirs.back();
    std::printf(
        "  redis-benchmark -c %d -t set (one key, appendfsync always), once after: %.0f/s\n",
        clients,
        durableRedis->perSecond(std::max(5000L, static_cast<long>(lastRate * duration)),
                                Redis::Work::OneKeySet));
    // Ends the durable instance first, because the plain one is pinned to the same cores.
    durableRedis.reset();
    Redis plain(false, serverCores, clients);
    std::printf("  redis-benchmark -c %d %s (as installed, no fsync): %.0f/s\n", clients,
                Redis::command(Redis::Work::SameUpdate, clients).c_str(),
                plain.perSecond(200000, Redis::Work::SameUpdate));
    std::printf("  (15 cores shared with other work: compare figures of the same run only)\n");
    return 0;
}
