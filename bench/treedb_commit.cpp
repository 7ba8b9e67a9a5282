// The engine alone: durable partial updates per second from N writer threads into one
// group-committing tree database on disk (no HTTP), and the same without fsync for the
// CPU ceiling. Separates the storage cost from the server's.
//
//   bench_treedb_commit [--writers 64] [--seconds 3]
#include <cstdio>
#include <cstdlib>

#include "server/treedb/tree_db.h"
#include "server_bench_support.h"

namespace {
void run(int writers, double duration, bool durable) {
    auto dir = benchsupport::freshDir(durable ? "commit" : "commit-nosync");
    treedb::TreeDb::Options o;
    o.file = dir + "/tree.sqlite";
    o.groupCommit = true;
    o.durable = durable;
    std::string error;
    auto db = treedb::TreeDb::open(o, &error);
    if (!db) {
        std::fprintf(stderr, "%s\n", error.c_str());
        std::exit(1);
    }
    std::atomic<bool> stop{false};
    std::atomic<long> done{0};
    std::vector<std::thread> threads;
    auto start = std::chrono::steady_clock::now();
    for (int w = 0; w < writers; ++w)
        threads.emplace_back([&, w] {
            auto path = *treedb::Path::parse("Users/user" + std::to_string(w));
            for (long n = 0; !stop; ++n) {
                treedb::json::object keys{{"spins", n % 3},
                                          {"tokens", n * 10},
                                          {"points", n + 0.25},
                                          {"videoWatchedCount", n}};
                if (db->writeAndWait(treedb::WriteRequest::update(path, std::move(keys))).ok())
                    ++done;
            }
        });
    std::this_thread::sleep_for(std::chrono::duration<double>(duration));
    stop = true;
    for (auto& t : threads) t.join();
    double elapsed = benchsupport::seconds(std::chrono::steady_clock::now() - start);
    auto s = db->stats();
    std::printf("  %s: %.0f updates/s, %.0f commits/s (%.1f per commit)\n",
                durable ? "durable (synchronous=FULL)" : "no fsync (synchronous=NORMAL)",
                done / elapsed, s.commits / elapsed, double(done) / double(s.commits));
    db.reset();
    std::filesystem::remove_all(dir);
}
}  // namespace

int main(int argc, char** argv) {
    int writers = 64;
    double duration = 3;
    for (int i = 1; i + 1 < argc; i += 2) {
        std::string a = argv[i];
        if (a == "--writers") writers = std::atoi(argv[i + 1]);
        if (a == "--seconds") duration = std::atof(argv[i + 1]);
    }
    std::printf("treedb_commit: %d writer threads, 4-key updates of their own record\n", writers);
    run(writers, duration, true);
    run(writers, duration, false);
    return 0;
}
