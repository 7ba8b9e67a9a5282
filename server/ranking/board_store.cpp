/*
 * Keeps each game's ranking in memory, backed by a SQLite table that is read once at opening.
 * Callers queue operations, and a single writer thread takes all that are waiting, applies them to
 * memory and to one transaction, commits, and then answers each through its callback. If the
 * transaction fails, the changes in memory are undone, so both sides stay in step. The blocking
 * calls are the same queued operations with a future to wait on. Closing lets the writer finish
 * the queue before it is joined.
 */
#include "server/ranking/board_store.h"

#include <sqlite3.h>

#include <condition_variable>
#include <deque>
#include <ext/pb_ds/assoc_container.hpp>
#include <ext/pb_ds/tree_policy.hpp>
#include <future>
#include <mutex>
#include <optional>
#include <thread>
#include <unordered_map>

namespace ranking {

namespace {

// The defaulted comparison covers all the fields, and apply() relies on it to skip reports that
// change nothing; a new field joins that test by itself.
struct Entry {
    std::string name, credit, avatar;
    std::int64_t exp = 0;
    std::int32_t level = 1;
    std::int64_t seq = 0;  // when this standing was first reported; earlier ranks higher
    bool operator==(const Entry&) const = default;
};

// Holds copies of the values that decide the rank. A key can be found in the tree only with the
// same values it was inserted with.
struct Key {
    std::int32_t level;
    std::int64_t exp;
    std::int64_t seq;
    std::string device;
};

// Level decides first, then experience, then the earlier seq: level 5 with 10 exp ranks above
// level 4 with 999. The device comes last so that two players never compare equal, which would
// make the tree drop one of them.
struct Higher {
    bool operator()(const Key& a, const Key& b) const {
        if (a.level != b.level) return a.level > b.level;
        if (a.exp != b.exp) return a.exp > b.exp;
        if (a.seq != b.seq) return a.seq < b.seq;
        return a.device < b.device;
    }
};

using RankedTree = __gnu_pbds::tree<Key, __gnu_pbds::null_type, Higher, __gnu_pbds::rb_tree_tag,
                                    __gnu_pbds::tree_order_statistics_node_update>;

// Each player has exactly one key in `order`, built from its entry in `players`. Change both
// through put() and remove(), or ranks and rows drift apart.
struct Board {
    std::unordered_map<std::string, Entry> players;
    RankedTree order;

    static Key keyOf(const std::string& device, const Entry& e) {
        return {e.level, e.exp, e.seq, device};
    }
    void put(const std::string& device, const Entry& e) {
        auto it = players.find(device);
        // The old key has to be rebuilt from the old entry, so it is erased before the entry is
        // overwritten; otherwise the player would be ranked twice.
        if (it != players.end()) order.erase(keyOf(device, it->second));
        players[device] = e;
        order.insert(keyOf(device, e));
    }
    void remove(const std::string& device) {
        auto it = players.find(device);
        if (it == players.end()) return;
        order.erase(keyOf(device, it->second));
        players.erase(it);
    }
    // The device must be on the board, since at() throws otherwise; rowsFor() passes only devices
    // it has just found there.
    BoardRow row(const std::string& device, std::int64_t rank) const {
        const Entry& e = players.at(device);
        return {device, e.name, e.credit, e.avatar, e.exp, e.level, rank};
    }
};

}  // namespace

// The mutex guards `queue` and `closing` alone. From the start of the writer until close(), the
// boards, nextSeq and the prepared statement belong to that thread and need no lock.
struct BoardStore::Impl {
    sqlite3* db = nullptr;
    sqlite3_stmt* upsert = nullptr;
    std::unordered_map<std::string, Board> boards;
    std::int64_t nextSeq = 1;

    struct Op {
        std::vector<PlayerReport> reports;
        int top = 0;
        Done done;
    };
    // What apply() needs to have taken back for one change: an empty `previous` means the player
    // was new and must be removed again.
    struct Undo {
        std::string game, device;
        std::optional<Entry> previous;
        std::int64_t seqBefore;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Op> queue;
    bool closing = false;
    std::thread writer;

    ~Impl() {
        // The statement goes first, because sqlite3_close() refuses to close a connection that
        // still has one.
        if (upsert) sqlite3_finalize(upsert);
        if (db) sqlite3_close(db);
    }

    std::string lastError() const { return db ? sqlite3_errmsg(db) : "no database"; }

    bool exec(const char* sql, std::string* error) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
        if (error) *error = message ? message : lastError();
        sqlite3_free(message);
        return false;
    }

    // Rebuilds the boards from the table and sets nextSeq past the highest stored value, so with
    // 41 as the highest the next new standing gets 42 and ranks behind older ties.
    bool load(std::string* error) {
        sqlite3_stmt* all = nullptr;
        if (sqlite3_prepare_v2(db,
                               "SELECT game, device, name, exp, level, credit, avatar, seq "
                               "FROM board_players",
                               -1, &all, nullptr) != SQLITE_OK) {
            if (error) *error = lastError();
            return false;
        }
        auto text = [&](int column) {
            const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(all, column));
            return std::string(t ? t : "");
        };
        while (sqlite3_step(all) == SQLITE_ROW) {
            Entry e{text(2),
                    text(5),
                    text(6),
                    sqlite3_column_int64(all, 3),
                    std::int32_t(sqlite3_column_int(all, 4)),
                    sqlite3_column_int64(all, 7)};
            nextSeq = std::max(nextSeq, e.seq + 1);
            boards[text(0)].put(text(1), e);
        }
        sqlite3_finalize(all);
        return true;
    }

    // Applies one report in memory and in the open transaction.
    bool apply(const PlayerReport& r, std::vector<Undo>& undo) {
        Board& board = boards[r.game];
        auto it = board.players.find(r.device);
        std::optional<Entry> previous;
        if (it != board.players.end()) previous = it->second;
        Entry e{r.name, r.credit, r.avatar, r.exp, r.level, 0};
        // A standing keeps its time while it stays the same, so a tie goes to who reached it first.
        const bool sameStanding = previous && previous->level == r.level && previous->exp == r.exp;
        // With level 3, exp 50 and seq 7 stored, a report that changes only the credit keeps 7.
        // One with exp 60 takes nextSeq, say 9, and leaves it at 10.
        e.seq = sameStanding ? previous->seq : nextSeq;
        // Most reports repeat what is stored (opening the board, a spin without experience).
        if (previous && *previous == e) return true;
        // Recorded before anything changes, so a failure in the statement below is undone as well.
        undo.push_back({r.game, r.device, previous, nextSeq});
        if (!sameStanding) ++nextSeq;
        board.put(r.device, e);

        // A statement must be reset before it can be bound again. All eight parameters are bound
        // each time, so nothing remains from the previous report.
        sqlite3_reset(upsert);
        sqlite3_bind_text(upsert, 1, r.game.data(), int(r.game.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(upsert, 2, r.device.data(), int(r.device.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(upsert, 3, e.name.data(), int(e.name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(upsert, 4, e.exp);
        sqlite3_bind_int(upsert, 5, e.level);
        sqlite3_bind_text(upsert, 6, e.credit.data(), int(e.credit.size()), SQLITE_TRANSIENT);
        sqlite3_bind_text(upsert, 7, e.avatar.data(), int(e.avatar.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int64(upsert, 8, e.seq);
        const int rc = sqlite3_step(upsert);
        sqlite3_reset(upsert);
        return rc == SQLITE_DONE;
    }

    // Goes backwards because one batch may change a player twice: for levels 1, 2, 3 it restores 2
    // and then 1. nextSeq likewise ends at its value before the first change.
    void revert(std::vector<Undo>& undo) {
        for (auto it = undo.rbegin(); it != undo.rend(); ++it) {
            Board& board = boards[it->game];
            if (it->previous)
                board.put(it->device, *it->previous);
            else
                board.remove(it->device);
            nextSeq = it->seqBefore;
        }
    }

    // Gives the first `top` rows, plus the reporting device's own row when it ranks below them:
    // with top 3 and the device in tenth place, four rows, the last with rank 10.
    std::vector<BoardRow> rowsFor(const PlayerReport& r, int top) const {
        std::vector<BoardRow> rows;
        auto found = boards.find(r.game);
        if (found == boards.end()) return rows;
        const Board& board = found->second;
        bool ownListed = false;
        std::int64_t rank = 0;
        for (auto it = board.order.begin(); it != board.order.end() && rank < top; ++it) {
            rows.push_back(board.row(it->device, ++rank));
            ownListed = ownListed || it->device == r.device;
        }
        // order_of_key() counts the keys ahead of this one, so the leader gets 0 and the rank is
        // one more. The tree finds it without walking the board.
        auto own = board.players.find(r.device);
        if (!ownListed && own != board.players.end())
            rows.push_back(board.row(
                r.device,
                std::int64_t(board.order.order_of_key(Board::keyOf(r.device, own->second))) + 1));
        return rows;
    }

    void run() {
        for (;;) {
            std::vector<Op> batch;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return closing || !queue.empty(); });
                // Closing alone doesn't end the loop; operations accepted before it are still
                // carried out and answered.
                if (queue.empty() && closing) return;
                // Taking everything at once lets reports that arrived during the last commit share
                // the next one.
                while (!queue.empty()) {
                    batch.push_back(std::move(queue.front()));
                    queue.pop_front();
                }
            }
            std::string error;
            std::vector<Undo> undo;
            // IMMEDIATE takes the write lock at once, so a busy database fails here, before memory
            // has changed and with nothing to undo.
            bool committed = exec("BEGIN IMMEDIATE", &error);
            if (committed) {
                for (const Op& op : batch)
                    for (const PlayerReport& r : op.reports)
                        if (committed && !apply(r, undo)) {
                            // Read now, because the ROLLBACK below replaces the connection's last
                            // error. The remaining reports are skipped, and every operation of the
                            // batch fails with this message.
                            error = lastError();
                            committed = false;
                        }
                committed = committed && exec("COMMIT", &error);
                if (!committed) {
                    exec("ROLLBACK", nullptr);
                    revert(undo);
                }
            }
            // Callbacks run on the writer thread with the mutex free, so one may queue a report.
            // It must not wait for a reply from this store, since the thread that would give it is
            // the one waiting. Rows show the board after the whole batch, not just after the
            // operation's own report.
            for (Op& op : batch) {
                Reply reply;
                if (committed) {
                    reply.ok = true;
                    if (op.top > 0 && op.reports.size() == 1)
                        reply.rows = rowsFor(op.reports.front(), op.top);
                } else {
                    reply.error = "ranking store: " + error;
                }
                if (op.done) op.done(std::move(reply));
            }
        }
    }

    // Once the store is closing, the callback runs at once on the caller's thread, after the lock
    // is released, so each operation still gets an answer.
    void enqueue(Op op) {
        {
            std::lock_guard lock(mutex);
            if (!closing) {
                queue.push_back(std::move(op));
                wake.notify_one();
                return;
            }
        }
        if (op.done) op.done(Reply{false, "ranking store is closed", {}});
    }
};

// Returns nullptr on failure, and the Impl destructor then releases whatever had been opened.
std::shared_ptr<BoardStore> BoardStore::open(const std::string& file, std::string* error) {
    auto impl = std::make_unique<Impl>();
    if (sqlite3_open_v2(file.c_str(), &impl->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        if (error) *error = "cannot open " + file + ": " + impl->lastError();
        return nullptr;
    }
    sqlite3_busy_timeout(impl->db, 5000);
    // Every report carries the device's whole standing again, so a report lost to a power
    // cut is made good by the next one: commits here need not wait for the disk.
    if (!impl->exec("PRAGMA journal_mode=WAL; PRAGMA synchronous=NORMAL;"
                    "CREATE TABLE IF NOT EXISTS board_players ("
                    " game TEXT NOT NULL, device TEXT NOT NULL, name TEXT NOT NULL,"
                    " exp INTEGER NOT NULL, level INTEGER NOT NULL, credit TEXT NOT NULL,"
                    " avatar TEXT NOT NULL, seq INTEGER NOT NULL, PRIMARY KEY (game, device))",
                    error) ||
        !impl->load(error))
        return nullptr;
    if (sqlite3_prepare_v2(impl->db,
                           "INSERT INTO board_players (game, device, name, exp, level, credit, "
                           "avatar, seq) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8) "
                           "ON CONFLICT (game, device) DO UPDATE SET name = excluded.name, "
                           "exp = excluded.exp, level = excluded.level, credit = excluded.credit, "
                           "avatar = excluded.avatar, seq = excluded.seq",
                           -1, &impl->upsert, nullptr) != SQLITE_OK) {
        if (error) *error = "ranking store: " + impl->lastError();
        return nullptr;
    }
    auto store = std::shared_ptr<BoardStore>(new BoardStore(std::move(impl)));
    // Started last, so that loading and preparing need no lock. The raw pointer stays valid
    // because close() joins the thread before the Impl is destroyed.
    store->impl_->writer = std::thread([s = store->impl_.get()] { s->run(); });
    return store;
}

BoardStore::BoardStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

BoardStore::~BoardStore() { close(); }

// The flag is set under the mutex so that the writer can't miss it between testing its condition
// and going to sleep. A later call finds nothing to join. It must not be called from a callback,
// as the writer can't join itself.
void BoardStore::close() {
    {
        std::lock_guard lock(impl_->mutex);
        impl_->closing = true;
    }
    impl_->wake.notify_all();
    if (impl_->writer.joinable()) impl_->writer.join();
}

// Returns without waiting for the commit. Rows come back only when `top` is above 0.
void BoardStore::report(PlayerReport report, int top, Done done) {
    Impl::Op op;
    op.reports.push_back(std::move(report));
    op.top = top;
    op.done = std::move(done);
    impl_->enqueue(std::move(op));
}

BoardStore::Reply BoardStore::reportNow(PlayerReport report, int top) {
    // std::function needs a copyable callable and a promise can only be moved, hence the shared
    // pointer.
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    this->report(std::move(report), top, [promise](Reply r) { promise->set_value(std::move(r)); });
    return future.get();
}

// Blocks until the reports are stored together or not at all. An empty list still runs a
// transaction and succeeds if that commits.
bool BoardStore::reportAll(const std::vector<PlayerReport>& reports, std::string* error) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    Impl::Op op;
    op.reports = reports;
    op.done = [promise](Reply r) { promise->set_value(std::move(r)); };
    impl_->enqueue(std::move(op));
    Reply r = future.get();
    if (!r.ok && error) *error = r.error;
    return r.ok;
}

size_t BoardStore::playerCount(const std::string& game) {
    // Asked through the writer so the count is never read while a batch changes it.
    auto promise = std::make_shared<std::promise<size_t>>();
    auto future = promise->get_future();
    Impl::Op op;
    op.done = [this, game, promise](Reply) {
        // find() leaves an unknown game without a board, where operator[] would create one.
        auto it = impl_->boards.find(game);
        promise->set_value(it == impl_->boards.end() ? 0 : it->second.players.size());
    };
    impl_->enqueue(std::move(op));
    return future.get();
}

}  // namespace ranking
