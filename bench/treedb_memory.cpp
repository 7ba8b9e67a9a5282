// Resident memory of the server holding 100,000 player records (Users/<uid> with the
// player record's keys, and Settings/<uid>), loaded from disk at start as a restarted
// server would; plus the time that load takes and the size of the database file.
//
//   bench_treedb_memory [--records 100000]
#include <spdlog/spdlog.h>

#include <cstdio>
#include <cstdlib>

#include "server/treedb/tree_db.h"
#include "server_bench_support.h"

namespace {
// Builds the record from i alone, so runs with the same record count store the same data. The 26
// keys here are the number load() prints in its report; change both together.
treedb::json::object playerRecord(int i) {
    char token[65];
    // Steps of 13 through 16 digits visit each digit once before repeating. For i = 1 the indexes
    // run 7, 4, 1, so the token starts "741"; players 16 apart get the same token.
    for (int k = 0; k < 64; ++k) token[k] = "0123456789abcdef"[(i * 7 + k * 13) % 16];
    token[64] = 0;
    std::string n = std::to_string(i);
    return {{"accessToken", token},
            {"isOnline", i % 3 == 0},
            {"apppVersion", "0.1.0"},
            {"username", "Player " + n},
            {"email", "player" + n + "@example.com"},
            {"Device OS", "Android OS 13 / API-33 (TP1A.220624.014/A536BXXU4BWA1)"},
            {"Device Model", "samsung SM-A536B"},
            {"Device Language", "English"},
            {"ipAddress", "203.0." + std::to_string(i % 250) + "." + std::to_string(i % 200)},
            {"country", "Germany"},
            {"latitude", 52.5200 + (i % 100) / 1000.0},
            {"longitude", 13.4050 + (i % 100) / 1000.0},
            {"spins", i % 4},
            {"tokens", int64_t(i) * 1234},
            {"points", (i % 5000) + 0.25},
            {"videoWatchedCount", i % 900},
            {"spinCount", i % 1500},
            {"surveyCompletedCount", i % 40},
            {"totalImprCount", i % 700},
            {"totalRevenue", (i % 1000) / 97.0},
            {"surveyPointsEarned", i % 300},
            {"surveyCPA", i % 50},
            {"screenoutCount", i % 20},
            {"cashoutRequest", i % 7 == 0},
            {"rate", i % 6},
            {"totalEarned", i % 100000}};
}
}  // namespace

// Measures a server starting on `dir` in this (fresh) process.
int load(const std::string& dir) {
    // Taken before the server exists, so the report can set the process's own footprint beside the
    // loaded figure.
    double before = benchsupport::residentMiB();
    auto start = std::chrono::steady_clock::now();
    server::ServeOptions options;
    options.dataDir = dir;
    std::string error;
    auto srv = server::Server::start(options, &error);
    if (!srv) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    double loadSeconds = benchsupport::seconds(std::chrono::steady_clock::now() - start);
    // Read while the server still runs and holds the records; stop() has to come after it.
    double after = benchsupport::residentMiB();
    auto bytes = std::filesystem::file_size(dir + "/tree.sqlite");
    // Counted in the loaded database rather than taken from --records, so the report shows what
    // the server really holds.
    size_t users = srv->database().childrenCount(*treedb::Path::parse("Users"));
    std::printf(
        "treedb_memory: %zu player records (26 keys each, and a settings record), loaded by a "
        "starting server\n",
        users);
    std::printf("  resident: %.0f MiB (%.0f MiB before the server started)\n", after, before);
    std::printf("  load time: %.2f s   database file: %.0f MiB\n", loadSeconds, bytes / 1048576.0);
    srv->stop();
    return 0;
}

int main(int argc, char** argv) {
    int records = 100000;
    spdlog::set_level(spdlog::level::warn);
    // Arguments are read as name and value pairs. With --load the process returns from here and
    // never reaches the filling below.
    for (int i = 1; i + 1 < argc; i += 2) {
        if (std::string(argv[i]) == "--records") records = std::atoi(argv[i + 1]);
        if (std::string(argv[i]) == "--load") return load(argv[i + 1]);
    }
    auto dir = benchsupport::freshDir("memory");
    {
        // The database lives only in this block, so it is closed before the child process opens
        // the same file.
        treedb::TreeDb::Options o;
        o.file = dir + "/tree.sqlite";
        o.groupCommit = true;
        o.historyWrites = 0;
        std::string error;
        auto db = treedb::TreeDb::open(o, &error);
        if (!db) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
        // Counts the writes still unanswered. The callbacks hold a reference to it, so the block
        // must not end before it reaches zero.
        std::atomic<int> left{records};
        for (int i = 0; i < records; ++i) {
            std::string uid = "uid" + std::to_string(1000000 + i) + "aBcDeFgHiJkLmNoPqRs";
            // One update at the root carries both paths, so each player costs one write and one
            // callback. For i = 42 the uid starts with "uid1000042".
            treedb::json::object keys{{"Users/" + uid, playerRecord(i)},
                                      {"Settings/" + uid + "/paypalEmail",
                                       "player" + std::to_string(i) + "@pay.example"}};
            db->write(treedb::WriteRequest::update(treedb::Path(), std::move(keys)),
                      [&](const treedb::WriteOutcome&) { --left; });
        }
        while (left > 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    // A fresh process, so memory the filling used does not count.
    std::string command = std::string("\"") + argv[0] + "\" --load \"" + dir + "\"";
    // Blocks until the child has printed its report and ended, so the folder can be removed next.
    // A failed load() comes back as a nonzero status, which becomes exit code 1.
    int rc = std::system(command.c_str());
    std::filesystem::remove_all(dir);
    return rc == 0 ? 0 : 1;
}
