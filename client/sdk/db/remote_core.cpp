// The remote backend: REST calls and event streams against the database server,
// with a local view that keeps the game playing while the server is away.
//
// The local view is the last value the server showed for each location (kept in a
// cache database on the device) with the unacknowledged writes laid over it in order.
// Writes go to a journal on the device first and then to the server, one at a time
// and in order, each with its own idempotency key, so a write whose acknowledgement
// was lost is recognised when it is sent again. Listeners are fed by one event stream
// per listened path, which reconnects with back-off and resumes where it stopped.
#include <sqlite3.h>

#include <boost/json.hpp>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <list>
#include <map>
#include <mutex>
#include <random>
#include <thread>

#include "engine/core/dispatcher.h"
#include "engine/core/log.h"
#include "sdk/db/database.h"
#include "sdk/db/database_core.h"
#include "sdk/db/http_call.h"
#include "server/auth/jwt.h"
#include "server/treedb/tree_db.h"

namespace sdk::db::detail {

namespace json = boost::json;
using treedb::Path;
using Clock = std::chrono::steady_clock;
using sdk::detail::HttpReply;

namespace {
Path pathOf(const std::string& p) {
    auto parsed = Path::parse(p);
    return parsed ? *parsed : Path();
}

std::string urlPath(const std::string& path) {
    // Keys may hold any character but the reserved ones; escape what URLs do not carry.
    std::string out;
    static const char* hex = "0123456789ABCDEF";
    for (unsigned char c : path) {
        if (std::isalnum(c) || c == '/' || c == '-' || c == '_' || c == '~' || c == ':' ||
            c == '@' || c == '!' || c == '*' || c == '\'' || c == '(' || c == ')' || c == ',' ||
            c == ';' || c == '=' || c == '+') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        }
    }
    return out;
}

// A write's idempotency key: the time in milliseconds (12 hex digits, so keys grow with time
// and the server files them side by side), then 64 random bits.
std::string newWriteKey() {
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                  std::chrono::system_clock::now().time_since_epoch())
                  .count();
    char time[16];
    std::snprintf(time, sizeof time, "%012llx", static_cast<unsigned long long>(ms));
    return std::string(time) + authsvc::randomHex(8);
}

std::string errorMessage(const HttpReply& r) {
    if (r.networkError()) return "The database server is unreachable: " + r.error;
    boost::system::error_code ec;
    auto v = json::parse(r.body, ec);
    if (!ec && v.is_object())
        if (auto* e = v.as_object().if_contains("error"); e && e->is_string())
            return std::string(e->get_string());
    return "The database server answered " + std::to_string(r.status);
}

DatabaseErrorCode codeFor(int status) {
    if (status == 401) return DatabaseErrorCode::Unauthenticated;
    if (status == 403) return DatabaseErrorCode::PermissionDenied;
    if (status == 400 || status == 413) return DatabaseErrorCode::InvalidRequest;
    return DatabaseErrorCode::Unknown;
}

// The journal of writes not yet acknowledged, in a SQLite file on the device.
class Journal {
  public:
    struct Entry {
        int64_t id = 0;
        std::string key;
        WriteKind kind = WriteKind::Set;
        std::string path;
        std::string body;
    };

    bool open(const std::string& file) {
        if (file.empty()) return true;
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
            engine::logError("cannot open the write journal " + file);
            sqlite3_close(db_);
            db_ = nullptr;
            return false;
        }
        exec("PRAGMA journal_mode=WAL");
        exec("PRAGMA synchronous=FULL");
        exec(
            "CREATE TABLE IF NOT EXISTS writes(id INTEGER PRIMARY KEY, key TEXT NOT NULL, kind "
            "INTEGER NOT NULL,"
            " path TEXT NOT NULL, body TEXT NOT NULL)");
        return true;
    }
    ~Journal() {
        if (db_) sqlite3_close(db_);
    }

    std::vector<Entry> load() {
        std::vector<Entry> out;
        if (!db_) return out;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, "SELECT id, key, kind, path, body FROM writes ORDER BY id", -1, &s,
                           nullptr);
        while (s && sqlite3_step(s) == SQLITE_ROW) {
            Entry e;
            e.id = sqlite3_column_int64(s, 0);
            e.key = text(s, 1);
            e.kind = sqlite3_column_int(s, 2) == 0 ? WriteKind::Set : WriteKind::Update;
            e.path = text(s, 3);
            e.body = text(s, 4);
            out.push_back(std::move(e));
        }
        sqlite3_finalize(s);
        return out;
    }

    // Appends entries in one transaction; returns their row ids (0 without a file).
    std::vector<int64_t> append(const std::vector<Entry>& entries) {
        std::vector<int64_t> ids(entries.size(), 0);
        if (!db_) return ids;
        exec("BEGIN");
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, "INSERT INTO writes(key, kind, path, body) VALUES(?1, ?2, ?3, ?4)",
                           -1, &s, nullptr);
        for (size_t i = 0; i < entries.size(); ++i) {
            auto& e = entries[i];
            bind(s, 1, e.key);
            sqlite3_bind_int(s, 2, e.kind == WriteKind::Set ? 0 : 1);
            bind(s, 3, e.path);
            bind(s, 4, e.body);
            if (sqlite3_step(s) == SQLITE_DONE) ids[i] = sqlite3_last_insert_rowid(db_);
            sqlite3_reset(s);
        }
        sqlite3_finalize(s);
        if (!exec("COMMIT")) engine::logError("the write journal could not be saved");
        return ids;
    }

    void remove(int64_t id) {
        if (!db_ || id == 0) return;
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, "DELETE FROM writes WHERE id = ?1", -1, &s, nullptr);
        sqlite3_bind_int64(s, 1, id);
        sqlite3_step(s);
        sqlite3_finalize(s);
    }

  private:
    bool exec(const char* sql) {
        return sqlite3_exec(db_, sql, nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    static void bind(sqlite3_stmt* s, int i, const std::string& v) {
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
    }
    static std::string text(sqlite3_stmt* s, int i) {
        auto* p = sqlite3_column_text(s, i);
        return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(s, i))
                 : std::string();
    }
    sqlite3* db_ = nullptr;
};

// Reads "event:", "id:" and "data:" lines; a blank line ends an event.
class EventParser {
  public:
    struct Message {
        std::string event, data, id;
    };
    template <class Fn>
    bool feed(std::string_view chunk, Fn&& onMessage) {
        buffer_.append(chunk);
        size_t start = 0;
        for (;;) {
            size_t nl = buffer_.find('\n', start);
            if (nl == std::string::npos) break;
            std::string_view line(buffer_.data() + start, nl - start);
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            start = nl + 1;
            if (line.empty()) {
                if (!current_.event.empty() || !current_.data.empty()) {
                    if (!onMessage(current_)) {
                        buffer_.erase(0, start);
                        current_ = {};
                        return false;
                    }
                }
                current_ = {};
                continue;
            }
            auto colon = line.find(':');
            std::string_view field = line.substr(0, colon);
            std::string_view value =
                colon == std::string_view::npos ? std::string_view() : line.substr(colon + 1);
            if (!value.empty() && value.front() == ' ') value.remove_prefix(1);
            if (field == "event") current_.event = value;
            if (field == "id") current_.id = value;
            if (field == "data") {
                if (!current_.data.empty()) current_.data += '\n';
                current_.data += value;
            }
        }
        buffer_.erase(0, start);
        return true;
    }

  private:
    std::string buffer_;
    Message current_;
};

class RemoteCore : public DatabaseCore {
  public:
    RemoteCore(const DatabaseOptions& options, std::shared_ptr<TokenSource> tokens)
        : options_(options), tokens_(std::move(tokens)), clock_(options.clock) {
        retryAt_ = now();
        base_ = options.url;
        while (!base_.empty() && base_.back() == '/') base_.pop_back();
        std::string cacheFile, journalFile;
        if (!options.deviceDir.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(options.deviceDir, ec);
            cacheFile = options.deviceDir + "/db-cache.sqlite";
            journalFile = options.deviceDir + "/db-journal.sqlite";
        }
        std::string error;
        treedb::TreeDb::Options cacheOptions;
        cacheOptions.file = cacheFile;
        cacheOptions.durable = false;
        cacheOptions.historyWrites = 0;
        cache_ = treedb::TreeDb::open(cacheOptions, &error);
        if (!cache_) {
            engine::logWarning("the database cache " + cacheFile + " cannot be used (" + error +
                               "); starting empty");
            cache_ = treedb::TreeDb::open({}, &error);
        }
        if (!journal_.open(journalFile))
            engine::logWarning("unsent writes will not survive a restart");
        // Writes a previous run could not deliver go out first, in their order.
        for (auto& e : journal_.load()) {
            boost::system::error_code ec;
            auto body = json::parse(e.body, ec);
            if (ec || (e.kind == WriteKind::Update && !body.is_object())) {
                engine::logWarning("dropping an unreadable entry of the write journal");
                journal_.remove(e.id);
                continue;
            }
            auto w = std::make_shared<Write>();
            w->journalId = e.id;
            w->journaled = true;
            w->key = e.key;
            w->kind = e.kind;
            w->path = e.path;
            w->body = std::move(body);
            w->madeAt = now();
            pending_.push_back(w);
        }
        // A test's clock wakes the waits below when it moves (under mutex_, so no wait can
        // miss it between checking the time and sleeping).
        if (clock_)
            clockWaker_ = clock_->addWaker([this] {
                std::lock_guard lock(mutex_);
                wake_.notify_all();
            });
        writer_ = std::thread([this] { writerLoop(); });
    }

    ~RemoteCore() override { shutdown(); }

    void shutdown() override {
        std::vector<std::thread> threads;
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return;
            stopping_ = true;
            for (auto& [path, s] : streams_) {
                s->control.cancel();
                threads.push_back(std::move(s->thread));
            }
            streams_.clear();
            for (auto& t : finished_) threads.push_back(std::move(t));
            finished_.clear();
            for (auto& [id, l] : listeners_) l->alive->store(false);
            listeners_.clear();
            writeControl_.cancel();
            readControl_.cancel();
        }
        wake_.notify_all();
        if (clock_) clock_->removeWaker(clockWaker_);
        if (writer_.joinable()) writer_.join();
        {
            // Writes made a moment ago still go to the journal for the next start.
            std::unique_lock lock(mutex_);
            journalNewWrites(lock);
        }
        for (auto& t : threads)
            if (t.joinable()) t.join();
        readers_.reset();
    }

    // ---- reads

    engine::Task<json::value> read(const std::string& path) override {
        engine::TaskSource<json::value> source;
        {
            std::lock_guard lock(mutex_);
            // A synced stream already holds the server's value. Without one, only the server
            // can answer: the local view may be stale or empty, and a balance taken from it
            // would later be written over the server's.
            if (offlineRequested_ || stopping_) {
                source.setError("The database is offline");
                return source.task();
            }
            if (coveredBySyncedStream(pathOf(path))) {
                source.setResult(visible(pathOf(path)));
                return source.task();
            }
        }
        if (!readers_) readers_ = std::make_unique<sdk::detail::Worker>();
        readers_->post([this, path, source]() mutable {
            HttpReply r = send("GET", path, "", {}, &readControl_);
            if (r.status == 401 && refreshToken()) r = send("GET", path, "", {}, &readControl_);
            std::lock_guard lock(mutex_);
            if (r.status == 200) {
                boost::system::error_code ec;
                auto v = json::parse(r.body, ec);
                if (ec) {
                    source.setError("The database server sent a value that is not JSON");
                    return;
                }
                markOnline();
                cache_->writeAndWait(treedb::WriteRequest::set(pathOf(path), v));
                refreshListeners();
                source.setResult(visible(pathOf(path)));
                return;
            }
            if (r.networkError() || r.status >= 500) {
                // Listeners play on with the local view; a read fails.
                markOffline();
                source.setError(errorMessage(r));
                return;
            }
            source.setError(errorMessage(r));
        });
        return source.task();
    }

    // ---- writes

    engine::Task<void> write(WriteKind kind, const std::string& path, json::value body) override {
        return enqueue(kind, path, std::move(body), false);
    }

    engine::Task<void> writeNow(WriteKind kind, const std::string& path,
                                json::value body) override {
        return enqueue(kind, path, std::move(body), true);
    }

    engine::Task<void> enqueue(WriteKind kind, const std::string& path, json::value body,
                               bool now) {
        auto w = std::make_shared<Write>();
        w->kind = kind;
        w->path = path;
        w->body = std::move(body);
        w->key = newWriteKey();
        w->now = now;
        w->madeAt = this->now();
        // Never journaled: a write that must land now does not land in a later run either.
        w->journaled = now;
        w->source.emplace();
        auto task = w->source->task();
        {
            std::lock_guard lock(mutex_);
            if (stopping_) return engine::Task<void>::fromError("The database was shut down");
            if (now && offlineRequested_) return engine::Task<void>::fromError(kUnreachable);
            pending_.push_back(w);
            refreshListeners();  // the write shows at once
        }
        wake_.notify_all();
        return task;
    }

    size_t pendingWriteCount() const override {
        std::lock_guard lock(mutex_);
        return pending_.size();
    }

    // ---- listeners

    uint64_t listen(const std::string& path, ListenFn fn) override {
        auto l = std::make_shared<Listener>();
        l->path = pathOf(path);
        l->key = l->path.storageKey();
        l->fn = std::move(fn);
        std::lock_guard lock(mutex_);
        l->id = nextListener_++;
        listeners_[l->id] = l;
        auto& s = streams_[l->key];
        if (!s) {
            s = std::make_shared<Stream>();
            s->path = l->path;
            startStream(s);
        }
        ++s->listeners;
        // With the server's value at hand (or no server to wait for), answer now.
        if (coveredBySyncedStream(l->path) || link_ == Link::Offline || offlineRequested_)
            deliver(*l, true);
        return l->id;
    }

    void unlisten(uint64_t id) override {
        std::lock_guard lock(mutex_);
        auto it = listeners_.find(id);
        if (it == listeners_.end()) return;
        auto l = it->second;
        l->alive->store(false);
        listeners_.erase(it);
        auto s = streams_.find(l->key);
        if (s != streams_.end() && --s->second->listeners == 0) {
            s->second->control.cancel();
            finished_.push_back(std::move(s->second->thread));
            streams_.erase(s);
        }
        wake_.notify_all();
    }

    // ---- connection

    void goOffline() override {
        std::lock_guard lock(mutex_);
        offlineRequested_ = true;
        link_ = Link::Offline;
        for (auto& [k, s] : streams_) {
            s->control.cancel();
            s->synced = false;  // what the streams showed is no longer live
        }
        writeControl_.cancel();
        failWritesDueNow(kUnreachable);
    }

    void goOnline() override {
        {
            std::lock_guard lock(mutex_);
            offlineRequested_ = false;
            retryAt_ = now();
            backoff_ = 0;
            writeControl_.reset();
            for (auto& [k, s] : streams_) s->control.reset();
        }
        wake_.notify_all();
    }

    bool isConnected() const override {
        std::lock_guard lock(mutex_);
        return link_ == Link::Online;
    }

    void setTokenSource(std::shared_ptr<TokenSource> source) override {
        std::lock_guard lock(mutex_);
        tokens_ = std::move(source);
    }

  private:
    enum class Link { Unknown, Online, Offline };

    struct Write {
        int64_t journalId = 0;
        bool journaled = false;
        std::string key;
        WriteKind kind = WriteKind::Set;
        std::string path;
        json::value body;
        std::optional<engine::TaskSource<void>> source;  // none for writes of an earlier run
        bool now = false;  // must reach the server at its first attempt (writeNow)
        Clock::time_point madeAt;
    };

    std::shared_ptr<Write> inFlight_;  // the write being sent (writer loop), or none
    static constexpr const char* kUnreachable = "The database server is unreachable";

    // Ends every write that had to reach the server now, as faulted; the local view drops them.
    void failWritesDueNow(const std::string& why) {
        bool any = false;
        for (auto it = pending_.begin(); it != pending_.end();) {
            // The one being sent ends with its reply (the writer loop decides it).
            if (!(*it)->now || *it == inFlight_) {
                ++it;
                continue;
            }
            if ((*it)->source) (*it)->source->setError(why);
            it = pending_.erase(it);
            any = true;
        }
        if (any) refreshListeners();
    }

    struct Listener {
        uint64_t id = 0;
        Path path;
        std::string key;
        ListenFn fn;
        bool delivered = false;
        json::value last;
        std::shared_ptr<std::atomic<bool>> alive = std::make_shared<std::atomic<bool>>(true);
    };

    struct Stream {
        Path path;
        int listeners = 0;
        bool synced = false;
        uint64_t lastSeq = 0;
        sdk::detail::CallControl control;
        std::thread thread;
    };

    // ---- the local view (callers hold mutex_)

    // Lays one write over `value`, the value at `at`.
    static void overlay(json::value& value, const Path& at, const Write& w) {
        Path base = pathOf(w.path);
        auto put = [&](const Path& target, const json::value& v) {
            if (target.isPrefixOf(at)) {
                value = treedb::valueAt(v, target.relative(at));
            } else if (at.isPrefixOf(target)) {
                treedb::assign(value, at.relative(target), v);
            }
        };
        if (w.kind == WriteKind::Set) {
            put(base, w.body);
            return;
        }
        for (auto& kv : w.body.as_object()) {
            auto rel = Path::parse(kv.key());
            if (!rel) continue;
            auto v = treedb::normalized(kv.value(), 0, nullptr);
            put(base.child(*rel), v ? *v : json::value());
        }
    }

    json::value visible(const Path& at) {
        json::value v = cache_->read(at).value;
        for (auto& w : pending_) overlay(v, at, *w);
        return v;
    }

    bool coveredBySyncedStream(const Path& at) {
        Path prefix;
        for (size_t i = 0;; ++i) {
            auto it = streams_.find(prefix.storageKey());
            if (it != streams_.end() && it->second->synced) return true;
            if (i == at.depth()) return false;
            prefix = prefix.child(at.keys()[i]);
        }
    }

    void deliver(Listener& l, bool force) {
        json::value now = visible(l.path);
        if (!force && !l.delivered) return;  // still waiting for the server's first answer
        if (l.delivered && now == l.last) return;
        l.delivered = true;
        l.last = now;
        engine::Dispatcher::main().post([alive = l.alive, fn = l.fn, now] {
            if (alive->load()) fn(std::nullopt, now);
        });
    }

    void refreshListeners() {
        for (auto& [id, l] : listeners_) deliver(*l, false);
    }

    void cancelListeners(const std::string& key, DatabaseError error) {
        for (auto it = listeners_.begin(); it != listeners_.end();) {
            auto l = it->second;
            if (l->key != key) {
                ++it;
                continue;
            }
            l->alive->store(false);
            it = listeners_.erase(it);
            // The listener (and whatever its callback holds) ends on the main thread, never
            // on this network thread, which its owner's shutdown joins.
            engine::Dispatcher::main().post(
                [l = std::move(l), error] { l->fn(error, json::value()); });
        }
    }

    void markOnline() {
        link_ = Link::Online;
        backoff_ = 0;
    }

    void markOffline() {
        if (link_ != Link::Offline)
            engine::logWarning("database server unreachable; playing on with the local view");
        link_ = Link::Offline;
        // Listeners waiting for the server get the local view meanwhile.
        for (auto& [id, l] : listeners_) deliver(*l, true);
    }

    double nextBackoff() {
        backoff_ = backoff_ == 0 ? options_.minBackoffSeconds
                                 : std::min(backoff_ * 2, options_.maxBackoffSeconds);
        static thread_local std::mt19937 rng{std::random_device{}()};
        return backoff_ * std::uniform_real_distribution<double>(0.75, 1.25)(rng);
    }

    // ---- talking to the server (network threads; no lock held)

    std::string token() {
        std::shared_ptr<TokenSource> tokens;
        {
            std::lock_guard lock(mutex_);
            tokens = tokens_;
        }
        if (!tokens) return {};
        auto t = tokens->currentToken();
        return t.empty() ? tokens->refreshedToken() : t;
    }

    bool refreshToken() {
        std::shared_ptr<TokenSource> tokens;
        {
            std::lock_guard lock(mutex_);
            tokens = tokens_;
        }
        return tokens && !tokens->refreshedToken().empty();
    }

    HttpReply send(const std::string& method, const std::string& path, std::string body,
                   std::map<std::string, std::string> headers, sdk::detail::CallControl* control) {
        sdk::detail::HttpCall c;
        c.method = method;
        c.url = base_ + "/" + urlPath(path) + ".json";
        c.body = std::move(body);
        c.headers = std::move(headers);
        c.headers["Content-Type"] = "application/json";
        auto t = token();
        if (!t.empty()) c.headers["Authorization"] = "Bearer " + t;
        c.timeoutSeconds = options_.requestTimeoutSeconds;
        return sdk::detail::httpCall(c, control);
    }

    // The time the timers go by: the test's clock, else the steady clock.
    Clock::time_point now() const { return clock_ ? clock_->now() : Clock::now(); }
    Clock::time_point after(double seconds) const {
        return now() +
               std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
    }

    // Waits (lock held) until pred() holds or the clock reaches `at`; a test's clock wakes it
    // when it moves.
    template <class Pred>
    void waitUntil(std::unique_lock<std::mutex>& lock, const Clock::time_point& at, Pred pred) {
        if (!clock_) {
            wake_.wait_until(lock, at, pred);
            return;
        }
        wake_.wait(lock, [&] { return pred() || clock_->now() >= at; });
    }

    void waitForRetry(std::unique_lock<std::mutex>& lock) {
        waitUntil(lock, retryAt_, [&] { return stopping_ || retryAt_ <= now(); });
    }

    bool hasUnjournaled() const {
        for (auto& w : pending_)
            if (!w->journaled) return true;
        return false;
    }

    // New writes go to the journal before the first attempt to send them (and while offline).
    void journalNewWrites(std::unique_lock<std::mutex>& lock) {
        std::vector<std::shared_ptr<Write>> fresh;
        for (auto& w : pending_)
            if (!w->journaled) fresh.push_back(w);
        if (fresh.empty()) return;
        std::vector<Journal::Entry> entries;
        for (auto& w : fresh)
            entries.push_back({0, w->key, w->kind, w->path, json::serialize(w->body)});
        if (lock.owns_lock()) lock.unlock();
        auto ids = journal_.append(entries);
        lock.lock();
        for (size_t i = 0; i < fresh.size(); ++i) {
            fresh[i]->journalId = ids[i];
            fresh[i]->journaled = true;
        }
    }

    void writerLoop() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] {
                return stopping_ || hasUnjournaled() || (!pending_.empty() && !offlineRequested_);
            });
            if (stopping_) return;
            if (hasUnjournaled()) {
                journalNewWrites(lock);
                continue;
            }
            if (retryAt_ > now() && !pending_.front()->now) {
                // The server was unreachable a moment ago and older writes wait for it: a write
                // that must land now cannot go ahead of them.
                failWritesDueNow(kUnreachable);
                if (pending_.empty()) continue;
                waitUntil(lock, retryAt_,
                          [&] { return stopping_ || retryAt_ <= now() || hasUnjournaled(); });
                continue;
            }
            auto head = pending_.front();
            inFlight_ = head;
            lock.unlock();
            std::map<std::string, std::string> headers{{"Idempotency-Key", head->key}};
            std::string method = head->kind == WriteKind::Set ? "PUT" : "PATCH";
            std::string body = treedb::serializeSorted(head->body);
            HttpReply r = send(method, head->path, body, headers, &writeControl_);
            if (r.status == 401 && refreshToken())
                r = send(method, head->path, body, headers, &writeControl_);
            lock.lock();
            inFlight_.reset();
            if (stopping_) return;
            if (r.networkError() || r.status >= 500 || r.status == 429) {
                // Writes due now end here and are never sent again. (After a lost reply the
                // server may hold the head all the same; its caller is told it failed.)
                failWritesDueNow(r.networkError() ? kUnreachable + (": " + r.error)
                                                  : errorMessage(r));
                faultOverdueWrites(errorMessage(r));
                if (!offlineRequested_) {
                    markOffline();
                    retryAt_ = after(nextBackoff());
                }
                continue;
            }
            markOnline();
            // The write leaves the pending ones and enters the server's value in one step:
            // a listener refreshed in between (by any stream's event) would see it undone.
            pending_.pop_front();
            if (r.status == 200) applyAcknowledged(*head, r);
            lock.unlock();
            journal_.remove(head->journalId);
            lock.lock();
            if (r.status == 200) {
                if (head->source) head->source->setResult();
            } else {
                // Refused: the write leaves the local view, and listeners see it roll back.
                engine::logWarning("write to " + head->path + " refused: " + errorMessage(r));
                if (head->source) head->source->setError(errorMessage(r));
            }
            refreshListeners();
        }
    }

    // Writes waiting longer than the bound for an unreachable server answer their callers now;
    // they stay queued, and their later acknowledgement changes nothing for the caller.
    void faultOverdueWrites(const std::string& why) {
        const auto overdue =
            now() - std::chrono::duration_cast<Clock::duration>(
                        std::chrono::duration<double>(options_.unacknowledgedWriteSeconds));
        for (auto& w : pending_)
            if (w->source && w->madeAt <= overdue) w->source->setError(why + kWriteKeptSuffix);
    }

    // An acknowledged write becomes part of the server's value, where no later write (shown by
    // a stream) has replaced it already.
    void applyAcknowledged(const Write& w, const HttpReply& r) {
        uint64_t seq = 0;
        if (auto it = r.headers.find("x-write-seq"); it != r.headers.end())
            seq = std::strtoull(it->second.c_str(), nullptr, 10);  // 0 when unreadable
        Path at = pathOf(w.path);
        if (w.kind == WriteKind::Set)
            replaceAt(at, w.body, seq);
        else
            replaceChildren(at, w.body.as_object(), seq);
    }

    // ---- the server's value in the cache, in the server's order (callers hold mutex_)
    //
    // Each stream is a connection of its own, and acknowledgements come on yet others, so a
    // value can arrive after a newer one for the same place: a stream that opened before a
    // write may deliver its first value (taken before the write) after another stream showed
    // the write. Every value carries the number of the server's write it reflects (the event
    // id, the acknowledgement's X-Write-Seq); `replaced_` keeps, per place, the number of the
    // write that last replaced it, and an older value never replaces a newer one.

    struct Replaced {
        Path path;
        uint64_t seq = 0;
    };

    // The value at `at` as of write number `seq` (0: not known, taken as it comes).
    void replaceAt(const Path& at, const json::value& value, uint64_t seq) {
        if (seq == 0) {
            cache_->writeAndWait(treedb::WriteRequest::set(at, value));
            return;
        }
        // A later write replaced this place, or one that holds it: nothing of this value holds.
        Path above;
        for (size_t i = 0;; ++i) {
            auto it = replaced_.find(above.storageKey());
            if (it != replaced_.end() && it->second.seq > seq) return;
            if (i == at.depth()) break;
            above = above.child(at.keys()[i]);
        }
        // Later writes below it keep their values; older records below it are superseded.
        const std::string key = at.storageKey();
        const std::string prefix = key.empty() ? std::string() : key + "/";
        std::vector<std::pair<Path, json::value>> newer;
        for (auto it = replaced_.lower_bound(prefix);
             it != replaced_.end() && it->first.compare(0, prefix.size(), prefix) == 0;) {
            if (it->first == key) {
                ++it;
                continue;
            }
            if (it->second.seq > seq) {
                newer.emplace_back(it->second.path, cache_->read(it->second.path).value);
                ++it;
            } else {
                it = replaced_.erase(it);
            }
        }
        cache_->writeAndWait(treedb::WriteRequest::set(at, value));
        for (auto& [path, v] : newer) cache_->writeAndWait(treedb::WriteRequest::set(path, v));
        replaced_[key] = {at, seq};
    }

    // A multi-key update as of write number `seq`: each key replaces its own place.
    void replaceChildren(const Path& at, const json::object& children, uint64_t seq) {
        if (seq == 0) {
            cache_->writeAndWait(treedb::WriteRequest::update(at, children));
            return;
        }
        for (auto& kv : children) {
            auto rel = Path::parse(kv.key());
            if (rel) replaceAt(at.child(*rel), kv.value(), seq);
        }
    }

    void startStream(const std::shared_ptr<Stream>& s) {
        s->thread = std::thread([this, s] { streamLoop(s); });
    }

    void streamLoop(std::shared_ptr<Stream> s) {
        std::string key = s->path.storageKey();
        bool triedRefresh = false;
        for (;;) {
            uint64_t lastSeq;
            {
                std::unique_lock lock(mutex_);
                auto gone = [&] { return !streams_.count(key) || streams_[key] != s; };
                wake_.wait(lock, [&] { return stopping_ || gone() || !offlineRequested_; });
                if (stopping_ || gone()) return;  // stopped, or the last listener left
                if (retryAt_ > now()) {
                    waitForRetry(lock);
                    if (stopping_) return;
                }
                lastSeq = s->lastSeq;
            }
            sdk::detail::HttpCall c;
            c.url = base_ + "/" + urlPath(key) + ".json";
            c.headers["Accept"] = "text/event-stream";
            auto t = token();
            if (!t.empty()) c.headers["Authorization"] = "Bearer " + t;
            if (lastSeq) c.headers["Last-Event-ID"] = std::to_string(lastSeq);
            EventParser parser;
            bool canceled = false, revoked = false;
            auto reply = sdk::detail::httpStream(
                c,
                [&](std::string_view chunk) {
                    return parser.feed(chunk, [&](const EventParser::Message& m) {
                        return onEvent(s, m, &canceled, &revoked);
                    });
                },
                s->control);
            std::unique_lock lock(mutex_);
            if (stopping_) return;
            if (!streams_.count(key) || streams_[key] != s) return;  // the last listener left
            s->synced = false;
            if (canceled) {
                cancelListeners(key, {DatabaseErrorCode::PermissionDenied, "Permission denied"});
                streams_.erase(key);
                finished_.push_back(std::move(s->thread));
                return;
            }
            if (revoked) {
                lock.unlock();
                refreshToken();
                continue;
            }
            if (s->control.canceled()) continue;  // goOffline; wait for goOnline
            if (reply.status == 401 && !triedRefresh) {
                triedRefresh = true;
                lock.unlock();
                refreshToken();
                continue;
            }
            if (reply.status == 401 || reply.status == 403 || reply.status == 400) {
                cancelListeners(key, {codeFor(reply.status), errorMessage(reply)});
                streams_.erase(key);
                finished_.push_back(std::move(s->thread));
                return;
            }
            triedRefresh = false;
            if (reply.status == 200) {
                // The stream was up and ended: come back quickly, resuming from the last event.
                retryAt_ = after(options_.minBackoffSeconds);
            } else {
                markOffline();
                retryAt_ = after(nextBackoff());
            }
        }
    }

    // One server event for stream s; false stops the stream.
    bool onEvent(const std::shared_ptr<Stream>& s, const EventParser::Message& m, bool* canceled,
                 bool* revoked) {
        if (m.event == "keep-alive") return true;
        if (m.event == "cancel") {
            *canceled = true;
            return false;
        }
        if (m.event == "auth_revoked") {
            *revoked = true;
            return false;
        }
        if (m.event != "put" && m.event != "patch") return true;
        boost::system::error_code ec;
        auto v = json::parse(m.data, ec);
        if (ec || !v.is_object()) return true;
        auto* p = v.as_object().if_contains("path");
        auto* d = v.as_object().if_contains("data");
        if (!p || !p->is_string() || !d) return true;
        auto rel = Path::parse(std::string(p->get_string()));
        if (!rel) return true;
        Path at = s->path.child(*rel);
        uint64_t seq = 0;  // the server's write the event shows (0: not told)
        if (!m.id.empty()) {
            try {
                seq = std::stoull(m.id);
            } catch (const std::exception&) {
            }
        }
        std::lock_guard lock(mutex_);
        if (stopping_) return false;
        if (m.event == "put")
            replaceAt(at, *d, seq);
        else if (d->is_object())
            replaceChildren(at, d->as_object(), seq);
        if (seq) s->lastSeq = seq;
        bool first = !s->synced;
        s->synced = true;
        markOnline();
        if (first) {
            for (auto& [id, l] : listeners_)
                if (s->path.isPrefixOf(l->path)) deliver(*l, true);
        }
        refreshListeners();
        return true;
    }

    DatabaseOptions options_;
    std::shared_ptr<TokenSource> tokens_;
    std::shared_ptr<ManualDatabaseClock> clock_;  // null: the steady clock
    uint64_t clockWaker_ = 0;
    std::string base_;
    std::unique_ptr<treedb::TreeDb> cache_;
    Journal journal_;

    mutable std::mutex mutex_;
    std::condition_variable wake_;
    bool stopping_ = false;
    bool offlineRequested_ = false;
    Link link_ = Link::Unknown;
    double backoff_ = 0;
    Clock::time_point retryAt_;
    std::deque<std::shared_ptr<Write>> pending_;
    std::map<uint64_t, std::shared_ptr<Listener>> listeners_;
    uint64_t nextListener_ = 1;
    std::map<std::string, std::shared_ptr<Stream>> streams_;
    std::map<std::string, Replaced> replaced_;  // by storage key of the place
    std::vector<std::thread> finished_;
    sdk::detail::CallControl writeControl_, readControl_;
    std::thread writer_;
    std::unique_ptr<sdk::detail::Worker> readers_;
};
}  // namespace

std::shared_ptr<DatabaseCore> makeRemoteCore(const DatabaseOptions& options,
                                             std::shared_ptr<TokenSource> tokens) {
    return std::make_shared<RemoteCore>(options, std::move(tokens));
}

}  // namespace sdk::db::detail
