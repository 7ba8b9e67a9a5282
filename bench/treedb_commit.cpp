// The engine alone: durable partial updates per second from N writer threads into one
// group-committing tree database on disk (no HTTP), and the same without fsync for the
// CPU ceiling. Separates the storage cost from the server's. Each update carries an
// idempotency key and the server's data budgets are on, as a game client's update through the
// server would be; the database runs on --cores cores (the writers too, as the server's
// request threads would).
//
// Beside the rates: CPU per update of each part, in microseconds: the writers inside write()
// (preparing and applying the change under the tree's lock), the committer (writing the
// transactions), the flusher (flushing the log and handing the commits on) and the deliverer.
//
//   bench_treedb_commit [--writers 64] [--seconds 3] [--cores 2] [--no-keys]
//                       [--only durable|nosync]
#include <time.h>

#include <condition_variable>
#include <cstdio>
#include <cstdlib>

#include "server/treedb/tree_db.h"
#include "server_bench_support.h"

namespace {
double threadCpuNow() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

void run(int writers, double duration, bool durable, bool keys) {
    auto dir = benchsupport::freshDir(durable ? "commit" : "commit-nosync");
    treedb::TreeDb::Options o;
    o.file = dir + "/tree.sqlite";
    o.groupCommit = true;
    o.durable = durable;
    o.ownerBudgetBytes = 4 << 20;  // as the server sets them
    o.totalBudgetBytes = int64_t{1} << 30;
    std::string error;
    auto db = treedb::TreeDb::open(o, &error);
    if (!db) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    std::atomic<bool> stop{false}, measuring{false};
    std::atomic<long> done{0}, all{0};
    std::atomic<long long> writeNanos{0};
    std::vector<std::thread> threads;
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            pthread_setname_np(pthread_self(), "bench-writer");
            auto path = *treedb::Path::parse("Users/user" + std::to_string(w));
            std::mutex m;
            std::condition_variable cv;
            for (long n = 0; !stop; ++n) {
                treedb::json::object fields{{"spins", n % 3},
                                            {"tokens", n * 10},
                                            {"points", n + 0.25},
                                            {"videoWatchedCount", n}};
                auto request = treedb::WriteRequest::update(path, std::move(fields));
                if (keys) {
                    // As the server makes them of the game client's keys: the client's key
                    // (the time first, then a number of its own), then the caller.
                    char key[64];
                    std::snprintf(key, sizeof key, "%012llx%016lx\nuser%d",
                                  static_cast<unsigned long long>(
                                      std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count()),
                                  static_cast<unsigned long>(n * 7919 + w), w);
                    request.idempotencyKey = key;
                    request.requestDigest = std::string(16, char('a' + n % 26));
                }
                bool finished = false, ok = false;
                double before = threadCpuNow();
                db->write(std::move(request), [&](const treedb::WriteOutcome& outcome) {
                    std::lock_guard lock(m);
                    ok = outcome.ok();
                    finished = true;
                    cv.notify_one();
                });
                double spent = threadCpuNow() - before;
                std::unique_lock lock(m);
                cv.wait(lock, [&] { return finished; });
                if (ok) ++all;
                if (ok && measuring) {
                    ++done;
                    writeNanos += static_cast<long long>(spent * 1e9);
                }
            }
        });
    std::this_thread::sleep_for(std::chrono::milliseconds(500));  // warm-up
    const std::vector<std::string> parts{"treedb-commit", "treedb-flush", "treedb-deliver"};
    std::vector<double> cpuBefore;
    for (auto& p : parts) cpuBefore.push_back(benchsupport::threadCpuSeconds({p}));
    auto statsBefore = db->stats();
    auto start = std::chrono::steady_clock::now();
    measuring = true;
    std::this_thread::sleep_for(std::chrono::duration<double>(duration));
    measuring = false;
    double elapsed = benchsupport::seconds(std::chrono::steady_clock::now() - start);
    std::vector<double> cpu;
    for (size_t i = 0; i < parts.size(); ++i)
        cpu.push_back(benchsupport::threadCpuSeconds({parts[i]}) - cpuBefore[i]);
    auto s = db->stats();
    stop = true;
    for (auto& t : threads) t.join();
    long n = done.load();
    auto commits = s.commits - statsBefore.commits;
    auto perUpdate = [&](double seconds) { return n ? seconds * 1e6 / double(n) : 0.0; };
    std::printf("  %s: %.0f updates/s, %.0f commits/s (%.1f per commit, %.1f pages of log each)\n",
                durable ? "durable (flushed)" : "no fsync", double(n) / elapsed,
                double(commits) / elapsed, commits ? double(n) / double(commits) : 0.0,
                commits ? double(s.logPages - statsBefore.logPages) / double(commits) : 0.0);
    std::printf(
        "    CPU us per update: write() %.1f, committer %.1f, flusher %.1f, deliverer %.1f\n",
        perUpdate(double(writeNanos.load()) / 1e9), perUpdate(cpu[0]), perUpdate(cpu[1]),
        perUpdate(cpu[2]));
    db.reset();
    // For counters taken over the whole run (perf stat --per-thread): every update it made.
    std::printf("    updates in all, warm-up and close included: %ld\n", all.load());
    std::filesystem::remove_all(dir);
}
}  // namespace

int main(int argc, char** argv) {
    int writers = 64, cores = 2;
    double duration = 3;
    bool keys = true;
    std::string only;
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--no-keys") keys = false;
        if (i + 1 >= argc) continue;
        if (a == "--writers") writers = std::atoi(argv[i + 1]);
        if (a == "--seconds") duration = std::atof(argv[i + 1]);
        if (a == "--cores") cores = std::atoi(argv[i + 1]);
        if (a == "--only") only = argv[i + 1];
    }
    if (cores > 0) benchsupport::pinTo(0, cores);
    std::printf(
        "treedb_commit: %d writer threads, 4-key updates of their own record%s, on %d cores\n",
        writers, keys ? " with idempotency keys" : "", cores);
    if (only != "nosync") run(writers, duration, true, keys);
    if (only != "durable") run(writers, duration, false, keys);
    std::printf("  (15 cores shared with other work: compare figures of the same run only)\n");
    return 0;
}
