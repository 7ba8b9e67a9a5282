// How long the back office's whole-database pages take with many players: the cash-out
// queue, the fraud flags, the dashboard and a player search, over an in-memory database
// of N players (record, settings, one cash-out request, three days of activity log;
// one player in a hundred with a balance its log does not explain).
//
//   bench_admin_back_office [--players 20000]
#include <spdlog/spdlog.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "server/admin/admin_store.h"
#include "server/admin/back_office.h"
#include "server/auth/auth_service.h"
#include "server/treedb/tree_db.h"

namespace {
namespace json = boost::json;

// Fills in-memory stores with generated players, then calls four back-office pages once each
// through millis, holding the results so that printing stays out of the timings. A second part
// opens a database on disk and times 50 switch changes, each from the setSwitch call until a
// listener's callback has stored the new value. That callback and the measuring loop share
// lastSeen under one mutex and meet at a condition variable. Both parts use the same auth service
// and admin store.
template <class F>
double millis(F&& f) {
    // The steady clock is monotonic, so a wall-clock adjustment while f runs cannot distort the
    // result.
    auto start = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
}
}  // namespace

int main(int argc, char** argv) {
    int players = 20000;
    // Stopping one short of argc guarantees that argv[i + 1] exists, so a trailing --players
    // without a number leaves 20000.
    for (int i = 1; i + 1 < argc; ++i)
        if (!std::strcmp(argv[i], "--players")) players = std::atoi(argv[i + 1]);
    spdlog::set_level(spdlog::level::warn);
    std::string error;
    auto db = treedb::TreeDb::open({}, &error);
    auto auth = authsvc::AuthService::open({}, &error);
    auto store = admin::AdminStore::open("", &error);
    if (!db || !auth || !store) {
        std::fprintf(stderr, "cannot open: %s\n", error.c_str());
        return 1;
    }
    double seed = millis([&] {
        const char* days[] = {"2024-01-03", "2024-01-04", "2024-01-05"};
        for (int i = 0; i < players; ++i) {
            std::string uid = "player" + std::to_string(i);
            json::object logs;
            for (auto* day : days) {
                json::object lines;
                for (int k = 0; k < 10; ++k) {
                    char key[32];
                    // Hours 08 to 17 keep a day's ten keys distinct; a repeated key would
                    // overwrite a line. Rewards fall on k = 0, 3, 6, 9 and surveys on k = 1, 4, 7.
                    std::snprintf(key, sizeof key, "%s %02d:%02d:00", day, 8 + k, i % 60);
                    lines[key] = k % 3 == 0 ? "reward tokens 500 total tokens : 500"
                                 : k % 3 == 1
                                     ? "survey_completed : Points : 2000  Advertising Id : "
                                     : "reward_video_done \n Network : sim";
                }
                logs[day] = lines;
            }
            // Three days give 9 surveys, 18000 points, less 5000 = 13000, and 12 rewards, 6000
            // tokens. Players 0, 100, 200 and so on hold 13001 points, and as multiples of ten
            // they also have a Pending request.
            json::object update{
                {"Users/" + uid,
                 json::object{{"email", uid + "@example.com"},
                              // What the log adds up to (one player in a hundred is off).
                              {"points", 3 * 3 * 2000 - 5000 + (i % 100 == 0 ? 1 : 0)},
                              {"tokens", 3 * 4 * 500},
                              {"totalRevenue", (i % 100) / 10.0}}},
                {"Settings/" + uid, json::object{{"paypalEmail", uid + "@pay.example.com"}}},
                {"History/" + uid + "/0" + std::to_string(1 + i % 9) + " Jan 2024",
                 json::object{{"paymentAmount", "$5"}, {"status", i % 10 ? "Paid" : "Pending"}}},
                {"ActivityLog/" + uid, logs}};
            db->writeAndWait(treedb::WriteRequest::update(treedb::Path(), update));
        }
    });
    admin::BackOffice office(*db, *auth, *store, [] { return int64_t(1704448800); });
    size_t pending = 0, flags = 0, found = 0;
    double queue = millis([&] { pending = office.pendingCashouts().size(); });
    double fraud = millis([&] { flags = office.fraudFlags().size(); });
    double dashboard = millis([&] { office.dashboard(); });
    // The @ closes the number, so the text occurs in the addresses of player1234 but not in those
    // of player12340.
    double search = millis([&] { found = office.findPlayers("player1234@").size(); });
    std::printf("players %d (seeded in %.0f ms)\n", players, seed);
    std::printf("cash-out queue: %zu pending in %.1f ms\n", pending, queue);
    std::printf("fraud flags: %zu flagged in %.1f ms\n", flags, fraud);
    std::printf("dashboard: %.1f ms\n", dashboard);
    std::printf("player search: %zu found in %.1f ms\n", found, search);

    // A switch change until a listener of it hears the new value, on a database file with
    // group commit as `tarvolo serve` runs it (what running clients' streams then relay).
    std::string file = "/tmp/bench-admin-" + std::to_string(::getpid()) + ".sqlite";
    treedb::TreeDb::Options o;
    o.file = file;
    o.groupCommit = true;
    auto disk = treedb::TreeDb::open(o, &error);
    if (!disk) {
        std::fprintf(stderr, "cannot open %s: %s\n", file.c_str(), error.c_str());
        return 1;
    }
    // Set before the listener exists, and different from the loop's values, which start at 3.5, so
    // it cannot end a wait.
    disk->writeAndWait(treedb::WriteRequest::set(*treedb::Path::parse("Controller/avgCpm"), 2.5));
    admin::BackOffice onDisk(*disk, *auth, *store, [] { return int64_t(1704448800); });
    std::mutex m;
    std::condition_variable heard;
    double lastSeen = 0;
    disk->listen(*treedb::Path::parse("Controller/avgCpm"), [&](const treedb::Event& e) {
        std::lock_guard lock(m);
        if (e.data.is_number()) lastSeen = e.data.to_number<double>();
        heard.notify_all();
    });
    std::vector<double> latencies;
    for (int i = 1; i <= 50; ++i) {
        // Halves are exact in a double and survive to_string's six decimals (3.5 becomes
        // "3.500000"), which is what lets the wait compare with ==.
        double value = 2.5 + i;
        latencies.push_back(millis([&] {
            onDisk.setSwitch({"bench", "cli"}, "avgCpm", std::to_string(value));
            // Locked only after setSwitch returns, so the callback can take the mutex meanwhile.
            // If the value has already arrived, the predicate is true and wait returns at once.
            std::unique_lock lock(m);
            heard.wait(lock, [&] { return lastSeen == value; });
        }));
    }
    // With 50 sorted values, index 25 is the upper of the two middle ones and the last is the
    // worst.
    std::sort(latencies.begin(), latencies.end());
    std::printf("switch change heard by a listener: median %.2f ms, worst %.2f ms (50 changes)\n",
                latencies[latencies.size() / 2], latencies.back());
    disk->close();
    // SQLite can keep a write-ahead log and a shared-memory file beside the database, so all three
    // names are removed, after the close.
    for (const char* suffix : {"", "-wal", "-shm"}) std::remove((file + suffix).c_str());
    return 0;
}
