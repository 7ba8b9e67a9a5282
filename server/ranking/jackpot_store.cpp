/*
 * Keeps the pots and the answered claims in SQLite and lets one writer thread apply the changes to
 * them. `exchange` and `claim` queue an operation under the mutex; `run` takes the whole queue,
 * applies it in one transaction and calls each callback once the commit is decided. The waiting
 * forms block on a future that such a callback fills, while `amount` reads on its caller's thread.
 * `open` must finish its preparation before the writer starts, and `close` must join the writer
 * before the connection is freed.
 */
#include "server/ranking/jackpot_store.h"

#include <sqlite3.h>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

namespace ranking {

// The mutex guards `queue` and `closing`. The writer lets go of it before it touches the database,
// so callers can go on queueing while a commit is being synced.
struct JackpotStore::Impl {
    JackpotOptions options;
    sqlite3* db = nullptr;
    sqlite3_stmt* ensure = nullptr;
    sqlite3_stmt* add = nullptr;
    sqlite3_stmt* reset = nullptr;
    sqlite3_stmt* read = nullptr;
    sqlite3_stmt* findClaim = nullptr;
    sqlite3_stmt* countClaims = nullptr;
    sqlite3_stmt* addClaim = nullptr;

    struct Op {
        std::string game;
        std::int64_t add;
        bool win;
        Done done;
        std::string claimId;  // "" for a plain exchange
        std::string device;
    };
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<Op> queue;
    // Set once and never cleared. It is tested under the same lock that guards the queue, so
    // nothing can be queued after the writer has seen an empty queue and left.
    bool closing = false;
    std::thread writer;

    // Statements go before the connection: sqlite3_close refuses to close while one is left. After
    // a failed `open` some of them are still null, hence the test.
    ~Impl() {
        for (sqlite3_stmt* s : {ensure, add, reset, read, findClaim, countClaims, addClaim})
            if (s) sqlite3_finalize(s);
        if (db) sqlite3_close(db);
    }

    std::string lastError() const { return db ? sqlite3_errmsg(db) : "no database"; }

    // SQLite allocates `message`, so it is copied out and then freed here; `error` may be null
    // when the caller has no use for the text.
    bool exec(const char* sql, std::string* error) {
        char* message = nullptr;
        if (sqlite3_exec(db, sql, nullptr, nullptr, &message) == SQLITE_OK) return true;
        if (error) *error = message ? message : lastError();
        sqlite3_free(message);
        return false;
    }

    bool prepare(const char* sql, sqlite3_stmt** out, std::string* error) {
        if (sqlite3_prepare_v2(db, sql, -1, out, nullptr) == SQLITE_OK) return true;
        if (error) *error = lastError();
        return false;
    }

    std::int64_t now() const {
        if (options.clock) return options.clock();
        return std::chrono::duration_cast<std::chrono::seconds>(
                   std::chrono::system_clock::now().time_since_epoch())
            .count();
    }

    // A claim inside the open transaction: its first answer, a refusal, or the pot paid.
    Reply applyClaim(const Op& op) {
        // The id is looked up before the rate limit is tested, so a device at its limit that
        // repeats an answered claim still gets its first amount.
        Reply r;
        sqlite3_reset(findClaim);
        sqlite3_bind_text(findClaim, 1, op.claimId.c_str(), -1, SQLITE_TRANSIENT);
        int rc = sqlite3_step(findClaim);
        if (rc == SQLITE_ROW) {
            const auto* game = reinterpret_cast<const char*>(sqlite3_column_text(findClaim, 0));
            const auto* device = reinterpret_cast<const char*>(sqlite3_column_text(findClaim, 1));
            const std::int64_t amount = sqlite3_column_int64(findClaim, 2);
            // Compared before the reset, because the column text pointers are only valid until the
            // statement is stepped or reset.
            const bool same = game && device && op.game == game && op.device == device;
            sqlite3_reset(findClaim);
            if (!same) {
                r.conflict = true;
                r.error = "this claim id was answered for another device or game";
                return r;
            }
            r.ok = r.repeated = true;
            r.amount = amount;
            return r;
        }
        sqlite3_reset(findClaim);
        // Only SQLITE_DONE proves that the id is new. Going on after another result could pay the
        // same claim twice.
        if (rc != SQLITE_DONE) {
            r.error = lastError();
            return r;
        }
        const std::int64_t at = now();
        sqlite3_reset(countClaims);
        sqlite3_bind_text(countClaims, 1, op.device.c_str(), -1, SQLITE_TRANSIENT);
        // The query uses a strict `>`: at second 10000 the bound is 6400, so claims made from 6401
        // on are counted.
        sqlite3_bind_int64(countClaims, 2, at - 3600);
        if (sqlite3_step(countClaims) != SQLITE_ROW) {
            r.error = lastError();
            sqlite3_reset(countClaims);
            return r;
        }
        const std::int64_t recent = sqlite3_column_int64(countClaims, 0);
        sqlite3_reset(countClaims);
        // With a limit of 6, six recorded claims refuse the seventh. Claims paid earlier in the
        // same batch count too, as their rows are already visible in this transaction. A refusal
        // records nothing, so the same id can be tried again later.
        if (recent >= options.claimsPerHour) {
            r.limited = true;
            r.error = "too many jackpot claims from this device; it is answered later";
            return r;
        }
        // The pay and its record stand or fall together, whatever else the batch holds.
        if (!exec("SAVEPOINT claim", &r.error)) return r;
        Op win = op;
        win.win = true;
        r = apply(win);
        // The result of the record replaces that of the pay, so a failed insert also leads to the
        // rollback below.
        if (r.ok) r = recordClaim(op, r, at);
        if (!r.ok) exec("ROLLBACK TO claim", nullptr);
        // ROLLBACK TO undoes the work but leaves the savepoint open, so it is released on both
        // paths. The outer transaction still decides whether a paid claim is kept.
        exec("RELEASE claim", nullptr);
        return r;
    }

    Reply recordClaim(const Op& op, Reply r, std::int64_t at) {
        sqlite3_reset(addClaim);
        sqlite3_bind_text(addClaim, 1, op.claimId.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(addClaim, 2, op.game.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(addClaim, 3, op.device.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(addClaim, 4, r.amount);
        sqlite3_bind_int64(addClaim, 5, at);
        const int rc = sqlite3_step(addClaim);
        sqlite3_reset(addClaim);
        if (rc != SQLITE_DONE) return Reply{false, 0, lastError()};
        return r;
    }

    // One operation inside the open transaction.
    Reply apply(const Op& op) {
        // A new game with a start amount of 100000000, an add of 250 and a win: the row is created
        // with 100000000, the update returns 100000250 as the amount won, and the pot goes back to
        // 100000000.
        Reply r;
        auto step = [&](sqlite3_stmt* s) {
            int rc = sqlite3_step(s);
            return rc;
        };
        // A statement that has been stepped must be reset before it takes new bindings.
        sqlite3_reset(ensure);
        sqlite3_bind_text(ensure, 1, op.game.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_int64(ensure, 2, options.startAmount);
        // The insert ends in SQLITE_DONE whether the row was made or already there, and an
        // existing pot keeps its amount.
        if (step(ensure) != SQLITE_DONE) {
            r.error = lastError();
            return r;
        }
        sqlite3_reset(add);
        sqlite3_bind_int64(add, 1, op.add);
        sqlite3_bind_text(add, 2, op.game.c_str(), -1, SQLITE_TRANSIENT);
        if (step(add) != SQLITE_ROW) {
            r.error = lastError();
            return r;
        }
        r.amount = sqlite3_column_int64(add, 0);
        // Reset only after the column is read, since that drops the row; an update left in
        // progress would make the COMMIT fail.
        sqlite3_reset(add);
        if (op.win) {
            sqlite3_reset(reset);
            sqlite3_bind_int64(reset, 1, options.startAmount);
            sqlite3_bind_text(reset, 2, op.game.c_str(), -1, SQLITE_TRANSIENT);
            if (step(reset) != SQLITE_DONE) {
                r.error = lastError();
                return r;
            }
        }
        r.ok = true;
        return r;
    }

    void run() {
        for (;;) {
            std::vector<Op> batch;
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return closing || !queue.empty(); });
                // Closing alone does not end the loop: the queue is emptied first, so each
                // accepted operation still gets its answer.
                if (queue.empty() && closing) return;
                while (!queue.empty()) {
                    batch.push_back(std::move(queue.front()));
                    queue.pop_front();
                }
            }
            std::vector<Reply> replies;
            std::string error;
            bool committed = false;
            // IMMEDIATE takes the write lock at once, so a wait for another connection happens
            // here and not halfway through the batch.
            if (exec("BEGIN IMMEDIATE", &error)) {
                for (const Op& op : batch)
                    replies.push_back(op.claimId.empty() ? apply(op) : applyClaim(op));
                committed = exec("COMMIT", &error);
                if (!committed) exec("ROLLBACK", nullptr);
            }
            for (size_t i = 0; i < batch.size(); ++i) {
                // `replies` matches `batch` index by index only when BEGIN worked. When BEGIN or
                // COMMIT fails, the whole batch gets the error, including operations whose own
                // steps succeeded.
                Reply r = committed ? replies[i] : Reply{false, 0, "jackpot store: " + error};
                // Runs without the mutex, so a callback may queue more work. It must not call
                // `claimNow` or `exchangeNow`, which would wait for the very thread they run on.
                if (batch[i].done) batch[i].done(std::move(r));
            }
        }
    }
};

std::shared_ptr<JackpotStore> JackpotStore::open(const JackpotOptions& options,
                                                 std::string* error) {
    auto impl = std::make_unique<Impl>();
    impl->options = options;
    // FULLMUTEX is needed because `amount` uses this connection from other threads while the
    // writer is using it.
    if (sqlite3_open_v2(options.file.c_str(), &impl->db,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        if (error) *error = "cannot open " + options.file + ": " + impl->lastError();
        return nullptr;
    }
    sqlite3_busy_timeout(impl->db, 5000);
    // WAL with full syncs: a reply is only sent for a change that survives a crash.
    if (!impl->exec(
            "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
            "CREATE TABLE IF NOT EXISTS pots (game TEXT PRIMARY KEY, amount INTEGER NOT NULL);"
            // Every answered claim, so a repeated claim id gets its first answer.
            "CREATE TABLE IF NOT EXISTS jackpot_claims (claim_id TEXT PRIMARY KEY,"
            " game TEXT NOT NULL, device TEXT NOT NULL, amount INTEGER NOT NULL,"
            " claimed_at INTEGER NOT NULL);"
            "CREATE INDEX IF NOT EXISTS jackpot_claims_by_device"
            " ON jackpot_claims (device, claimed_at)",
            error))
        return nullptr;
    // Prepared after the tables exist, since SQLite resolves table names here. On failure `impl`
    // goes out of scope and frees whatever was opened.
    if (!impl->prepare("INSERT OR IGNORE INTO pots (game, amount) VALUES (?1, ?2)", &impl->ensure,
                       error) ||
        !impl->prepare("UPDATE pots SET amount = amount + ?1 WHERE game = ?2 RETURNING amount",
                       &impl->add, error) ||
        !impl->prepare("UPDATE pots SET amount = ?1 WHERE game = ?2", &impl->reset, error) ||
        !impl->prepare("SELECT amount FROM pots WHERE game = ?1", &impl->read, error) ||
        !impl->prepare("SELECT game, device, amount FROM jackpot_claims WHERE claim_id = ?1",
                       &impl->findClaim, error) ||
        !impl->prepare("SELECT COUNT(*) FROM jackpot_claims WHERE device = ?1 AND claimed_at > ?2",
                       &impl->countClaims, error) ||
        !impl->prepare("INSERT INTO jackpot_claims (claim_id, game, device, amount, claimed_at)"
                       " VALUES (?1, ?2, ?3, ?4, ?5)",
                       &impl->addClaim, error))
        return nullptr;
    auto store = std::shared_ptr<JackpotStore>(new JackpotStore(std::move(impl)));
    // The thread holds a plain pointer: a shared one would keep the store alive for ever, and
    // `close` joins before `impl_` is destroyed.
    store->impl_->writer = std::thread([s = store->impl_.get()] { s->run(); });
    return store;
}

JackpotStore::JackpotStore(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}

// The last reference must not be dropped inside a callback, as the writer would then try to join
// itself.
JackpotStore::~JackpotStore() { close(); }

void JackpotStore::close() {
    {
        std::lock_guard lock(impl_->mutex);
        if (impl_->closing && !impl_->writer.joinable()) return;
        impl_->closing = true;
    }
    impl_->wake.notify_all();
    // Joined with the mutex released, because the writer needs it to drain the queue.
    if (impl_->writer.joinable()) impl_->writer.join();
}

void JackpotStore::exchange(std::string game, std::int64_t add, bool win, Done done) {
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->closing) {
            impl_->queue.push_back({std::move(game), add, win, std::move(done), {}, {}});
            impl_->wake.notify_one();
            return;
        }
    }
    // On a closed store the callback runs at once on the caller's thread, outside the lock.
    if (done) done(Reply{false, 0, "jackpot store is closed"});
}

// `claimId` must not be empty: the writer tells claims from plain exchanges by it, and would apply
// an empty one as an unlimited, unrecorded win.
void JackpotStore::claim(std::string game, std::int64_t add, std::string claimId,
                         std::string device, Done done) {
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->closing) {
            impl_->queue.push_back({std::move(game), add, true, std::move(done), std::move(claimId),
                                    std::move(device)});
            impl_->wake.notify_one();
            return;
        }
    }
    if (done) done(Reply{false, 0, "jackpot store is closed"});
}

JackpotStore::Reply JackpotStore::claimNow(const std::string& game, std::int64_t add,
                                           const std::string& claimId, const std::string& device) {
    // Shared because std::function needs a copyable callable and a promise can only be moved.
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    claim(game, add, claimId, device, [promise](Reply r) { promise->set_value(std::move(r)); });
    return future.get();
}

JackpotStore::Reply JackpotStore::exchangeNow(const std::string& game, std::int64_t add, bool win) {
    auto promise = std::make_shared<std::promise<Reply>>();
    auto future = promise->get_future();
    exchange(game, add, win, [promise](Reply r) { promise->set_value(std::move(r)); });
    return future.get();
}

std::int64_t JackpotStore::amount(const std::string& game) {
    std::lock_guard lock(
        impl_->mutex);  // the statement is shared with nothing but needs one user at a time
    sqlite3_stmt* s = impl_->read;
    sqlite3_reset(s);
    sqlite3_bind_text(s, 1, game.c_str(), -1, SQLITE_TRANSIENT);
    // A game without a row gets the amount its first operation would start from; no row is
    // created.
    std::int64_t v =
        sqlite3_step(s) == SQLITE_ROW ? sqlite3_column_int64(s, 0) : impl_->options.startAmount;
    sqlite3_reset(s);
    return v;
}

std::int64_t JackpotStore::startAmount() const { return impl_->options.startAmount; }

}  // namespace ranking
