#include "server/treedb/tree_db.h"

#include <fcntl.h>
#include <malloc.h>
#include <openssl/rand.h>
#include <pthread.h>
#include <sched.h>
#include <spdlog/spdlog.h>
#include <sqlite3.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cstring>
#include <set>
#include <span>
#include <unordered_set>

namespace treedb {

struct TreeDb::Change {
    Path path;
    json::value oldValue;
    json::value newValue;
    // A scalar ancestor the write turned into an object, and its value before.
    std::optional<Path> displacedAt;
    json::value displaced;
};

struct TreeDb::RowOp {
    enum class Kind { Put, DeleteNode, DeleteSubtree };
    Kind kind;
    std::string key;
    std::string value;
};

// What listeners need of a committed write.
struct TreeDb::Committed {
    uint64_t seq = 0;
    WriteRequest::Kind kind = WriteRequest::Kind::Set;
    Path base;
    std::vector<Change> changes;
    size_t bytes = 0;
};

struct TreeDb::Pending : TreeDb::Committed {
    std::vector<RowOp> rows;
    Done done;
    std::string idempotencyKey, requestDigest, answer;
    int64_t created = 0;
    std::chrono::steady_clock::time_point accepted;  // when write() took it
    // What the write adds to (or takes from) the budgets' counts, by owner (sorted, each once).
    std::vector<std::pair<std::string, int64_t>> ownerDelta;
    int64_t totalDelta = 0;
    // Made by the committer once the write is stored (see readyForFinish), so that the end of
    // the flush, which its writer waits for, need not: its history entry (the changes move in
    // when it is committed), and the paths it replaced when a commit observer wants them.
    std::shared_ptr<Committed> entry;
    std::vector<Path> changedPaths;
    bool pathsReady = false;
};

struct TreeDb::Journal {
    struct Row {
        bool put = false;  // else a delete of the row
        std::string value;
    };
    struct Key {
        std::string key;
        uint64_t seq = 0;
        int64_t created = 0;
        std::string digest, answer;
    };
    std::vector<std::string> subtreeDeletes;  // applied first, in order
    std::map<std::string, Row> rows;          // each row's last write since the last apply
    std::vector<Key> keys;
    uint64_t through = 0;  // the last write the journal holds
    size_t commits = 0, bytes = 0;
    size_t slots = 0;         // slots written since the last application: the next one's number
    bool applySoon = false;   // a transaction failed (a full disk?): applying frees its pages
    bool legacyRows = false;  // the old journal table holds rows an older version left
    std::string blob;         // the current transaction's journal rows
    std::vector<size_t> blobEnds;  // where each of them ends in blob
    static constexpr size_t kCommits = 32;
    bool due() const {
        return commits > 0 && (applySoon || commits >= kCommits || bytes >= (1u << 20) ||
                               rows.size() + keys.size() >= 8192);
    }
    // Due, and not to be put off until a flush of the log runs beside it.
    bool overdue() const {
        return commits > 0 && (applySoon || commits >= 2 * kCommits || bytes >= (2u << 20) ||
                               rows.size() + keys.size() >= 16384);
    }
    void clear() {
        subtreeDeletes.clear();
        rows.clear();
        keys.clear();
        commits = bytes = slots = 0;
        applySoon = legacyRows = false;
    }
};

struct TreeDb::Spent {
    std::vector<std::shared_ptr<const Committed>> history;
    std::vector<std::vector<Pending>> batches;
    bool empty() const { return history.empty() && batches.empty(); }
    void clear() {
        history.clear();
        batches.clear();
    }
};

struct TreeDb::Prepared {
    struct Entry {
        Path path;
        json::value value;  // normal form; null deletes
        std::string key;    // path's storage key
        // The rows value is stored in (with storage or budgets): puts[firstPut, +putCount).
        size_t firstPut = 0, putCount = 0;
    };
    std::vector<Entry> entries;
    std::vector<RowOp> puts;
};

struct TreeDb::Listener {
    // What handing it an event reads comes first, in one or two cache lines.
    bool active = true;        // guarded by its shard's `delivering`
    bool initialDone = false;  // guarded by its shard's `delivering`
    bool resumed = false;      // replay holds the missed events instead of an initial value
    uint64_t startSeq = 0;
    std::function<void(const Event&)> fn;
    ListenerId id = 0;
    size_t slot = 0;   // where it is in its path's list on its shard (guarded by mutex_)
    size_t shard = 0;  // the delivery shard that runs its callbacks
    Path path;
    json::value initial;
    std::vector<Event> replay;
};

struct TreeDb::DeliveryShard {
    std::mutex mutex;
    std::condition_variable wake;
    std::deque<std::function<void()>> queue;
    bool stop = false;
    // Held while this shard's listeners' callbacks run: unlisten waits for it.
    std::recursive_mutex delivering;
    std::thread thread;
};

// One batch's part for one shard: first values owed, and the events of its listeners, in
// groups that share one event: each group is one path's list of listeners on this shard, taken
// as it was at the commit (listed in constant time, however many listen).
struct TreeDb::ShardWork {
    std::vector<std::tuple<std::shared_ptr<Listener>, json::value, uint64_t>> restarts;
    std::vector<std::shared_ptr<Listener>> initials;
    std::vector<std::pair<std::shared_ptr<const Event>, std::shared_ptr<const ListenerList>>>
        groups;
    bool empty() const { return restarts.empty() && initials.empty() && groups.empty(); }
};

// What runs once every shard is through with a batch.
struct TreeDb::BatchTail {
    BatchTail(size_t parts, std::function<void()> f) : left(parts), fn(std::move(f)) {}
    std::atomic<size_t> left;
    std::function<void()> fn;
};

struct TreeDbChangeRef {
    const Path* path;
    const json::value* oldValue;
    const json::value* newValue;
    const std::optional<Path>* displacedAt;
    const json::value* displaced;
};

namespace {
int deliveryThreadsFor(int setting) {
    if (setting > 0) return setting;
    cpu_set_t set;
    CPU_ZERO(&set);
    int cores = 1;
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) cores = CPU_COUNT(&set);
    return std::clamp(cores / 2, 1, 4);
}

// Takes the lock, trying for a short while before the thread sleeps on it: the tree's lock is
// held for microseconds at a time, and a thread put to sleep on it waits far longer than that
// for its wake-up (longest when the core it wakes on idles in a virtual machine).
void lockSpinning(std::unique_lock<std::mutex>& lock) {
    for (int i = 0; i < 256; ++i) {
        if (lock.try_lock()) return;
#if defined(__x86_64__) || defined(__i386__)
        __builtin_ia32_pause();
#endif
    }
    lock.lock();
}

// Asks the scheduler for short turns on a core for the calling thread: the committer and the
// flusher run for tens of microseconds at a time and everyone's answer waits for them, so on a
// busy core they should not wait for another thread's turn to end (the default turn is some
// milliseconds). Kernels before Linux 6.12 ignore the hint.
void preferShortTurns() {
#ifdef SYS_sched_setattr
    struct {  // the kernel's struct sched_attr, as far as its first version goes
        uint32_t size, sched_policy;
        uint64_t sched_flags;
        int32_t sched_nice;
        uint32_t sched_priority;
        uint64_t sched_runtime, sched_deadline, sched_period;
    } attr{};
    // The thread's own policy and nice value stay as they are (a server started with nice
    // keeps it): only the turn is asked for, and only of the fair scheduler.
    if (::syscall(SYS_sched_getattr, 0, &attr, sizeof attr, 0) != 0) return;
    if (attr.sched_policy != SCHED_OTHER && attr.sched_policy != SCHED_BATCH) return;
    attr.size = sizeof attr;
    attr.sched_flags = 0;
    attr.sched_runtime = 100'000;  // ns
    ::syscall(SYS_sched_setattr, 0, &attr, 0);
#endif
}

int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

uint64_t micros(std::chrono::steady_clock::duration d) {
    return static_cast<uint64_t>(std::chrono::duration_cast<std::chrono::microseconds>(d).count());
}

std::string sqliteError(sqlite3* db, const char* what) {
    return std::string(what) + ": " + (db ? sqlite3_errmsg(db) : "no database");
}

// One line a minute at most for a fault that repeats (a full disk fails every checkpoint).
void warnThrottled(const std::string& text) {
    static std::mutex m;
    static std::chrono::steady_clock::time_point last{};
    static int suppressed = 0;
    std::lock_guard lock(m);
    auto now = std::chrono::steady_clock::now();
    if (last.time_since_epoch().count() != 0 && now - last < std::chrono::minutes(1)) {
        ++suppressed;
        return;
    }
    if (suppressed) spdlog::warn("({} similar lines left out)", suppressed);
    spdlog::warn("{}", text);
    last = now;
    suppressed = 0;
}

bool exec(sqlite3* db, const char* sql, std::string* error) {
    char* msg = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) == SQLITE_OK) return true;
    if (error) *error = std::string(sql) + ": " + (msg ? msg : "failed");
    sqlite3_free(msg);
    return false;
}

bool step(sqlite3_stmt* s) {
    int rc = sqlite3_step(s);
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
    return rc == SQLITE_DONE || rc == SQLITE_ROW;
}

// Between 2^40 and 2^41: ids stay exact in a double and far below any overflow.
uint64_t newSeqOffset() {
    uint64_t r = 0;
    RAND_bytes(reinterpret_cast<unsigned char*>(&r), sizeof r);
    return (uint64_t{1} << 40) + (r & ((uint64_t{1} << 40) - 1));
}

std::string columnText(sqlite3_stmt* s, int i) {
    auto* p = static_cast<const char*>(sqlite3_column_blob(s, i));
    return p ? std::string(p, static_cast<size_t>(sqlite3_column_bytes(s, i))) : std::string();
}

// The text outlives the statement's step, so SQLite need not copy it.
void bindText(sqlite3_stmt* s, int i, const std::string& text) {
    sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

// Bytes of a scalar's stored JSON text (serializeSorted(v).size()), mostly without making it.
size_t scalarTextSize(const json::value& v) {
    char buf[24];
    switch (v.kind()) {
        case json::kind::bool_:
            return v.get_bool() ? 4 : 5;
        case json::kind::int64:
            return static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v.get_int64()).ptr -
                                       buf);
        case json::kind::uint64:
            return static_cast<size_t>(std::to_chars(buf, buf + sizeof buf, v.get_uint64()).ptr -
                                       buf);
        default:
            return serializeSorted(v).size();
    }
}

// Calls add(owner, bytes) for each row a value at `at` is stored in: its path and JSON text,
// the owner being the row path's second key ("" for shallower rows).
template <class Add>
void walkRows(const json::value& v, size_t pathLength, size_t depth, std::string_view owner,
              Add& add) {
    if (v.is_null()) return;
    if (!v.is_object()) {
        add(owner, static_cast<int64_t>(pathLength + scalarTextSize(v)));
        return;
    }
    for (auto& kv : v.get_object()) {
        size_t length = depth == 0 ? kv.key().size() : pathLength + 1 + kv.key().size();
        walkRows(kv.value(), length, depth + 1, depth == 1 ? std::string_view(kv.key()) : owner,
                 add);
    }
}

template <class Add>
void forEachRow(const Path& at, const json::value& v, Add&& add) {
    size_t length = at.isRoot() ? 0 : at.depth() - 1;  // the slashes between the keys
    for (auto& k : at.keys()) length += k.size();
    walkRows(v, length, at.depth(), at.depth() >= 2 ? std::string_view(at.keys()[1]) : "", add);
}

// Appends the rows storing v under storage key `key`: one per scalar, with its JSON text.
template <class Row>
void collectRows(std::string& key, const json::value& v, std::vector<Row>& out) {
    if (v.is_null()) return;
    if (!v.is_object()) {
        out.push_back({Row::Kind::Put, key, serializeSorted(v)});
        return;
    }
    size_t length = key.size();
    for (auto& kv : v.get_object()) {
        if (length) key += '/';
        key.append(kv.key().data(), kv.key().size());
        collectRows(key, kv.value(), out);
        key.resize(length);
    }
}

// Adds bytes to owner's entry of a delta list; neighbouring rows mostly share their owner.
void addOwnerDelta(std::vector<std::pair<std::string, int64_t>>& deltas, std::string_view owner,
                   int64_t bytes) {
    if (owner.empty()) return;
    if (!deltas.empty() && deltas.back().first == owner) {
        deltas.back().second += bytes;
        return;
    }
    deltas.emplace_back(std::string(owner), bytes);
}

// Sorts a delta list and merges each owner's entries into one.
void mergeOwnerDeltas(std::vector<std::pair<std::string, int64_t>>& deltas) {
    if (deltas.size() < 2) return;
    std::sort(deltas.begin(), deltas.end(),
              [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t out = 0;
    for (size_t i = 1; i < deltas.size(); ++i) {
        if (deltas[i].first == deltas[out].first) {
            deltas[out].second += deltas[i].second;
        } else if (++out != i) {
            deltas[out] = std::move(deltas[i]);
        }
    }
    deltas.resize(out + 1);
}

// The owner of a stored row: its path's second key.
std::string_view rowOwner(std::string_view key) {
    size_t a = key.find('/');
    if (a == std::string_view::npos) return {};
    size_t b = key.find('/', a + 1);
    return key.substr(a + 1, b == std::string_view::npos ? std::string_view::npos : b - a - 1);
}

Path splitStorageKey(std::string_view key) {
    std::vector<std::string> keys;
    size_t i = 0;
    while (!key.empty() && i <= key.size()) {
        size_t j = key.find('/', i);
        if (j == std::string_view::npos) j = key.size();
        keys.emplace_back(key.substr(i, j - i));
        i = j + 1;
    }
    return Path(std::move(keys));
}

// The journal's rows: records of a kind letter and its fields, texts with their length first,
// lengths and numbers as varints. 'P' key value: a row put; 'N' key: a row deleted; 'S' key: the
// rows below key deleted; 'K' key seq created hasDigest digest answer: an idempotency key.
// The compact forms, which transactions write: 'p', 'n', 's' and 'k' give their key as the
// length it shares with the record's previous key of its sort (rows, or idempotency keys) and
// the text after it, and 'k' its seq and created as the difference to the previous 'k' (seq
// counting up, created as a zigzag varint). A row holds one form or the other.
void putVarint(std::string& out, uint64_t v) {
    while (v >= 0x80) {
        out += static_cast<char>((v & 0x7f) | 0x80);
        v >>= 7;
    }
    out += static_cast<char>(v);
}

void putText(std::string& out, std::string_view text) {
    putVarint(out, text.size());
    out.append(text);
}

// What a record takes in the full form (whole keys), which is about what memory holds of it.
size_t fullRecordBytes(std::string_view key, std::string_view value) {
    return 3 + key.size() + value.size();
}
size_t fullKeyBytes(std::string_view key, std::string_view digest, std::string_view answer) {
    return 12 + key.size() + digest.size() + answer.size();
}

uint64_t zigzag(int64_t v) {
    return (static_cast<uint64_t>(v) << 1) ^ static_cast<uint64_t>(v >> 63);
}

int64_t unzigzag(uint64_t v) { return static_cast<int64_t>(v >> 1) ^ -static_cast<int64_t>(v & 1); }

// Writes one transaction's journal rows in the compact forms: rows of `slotBytes` (one fills a
// page), each readable on its own, the last padded (a 0 ends the records), so that rewriting a
// slot rewrites one page and nothing around it. A record longer than a slot has a row of its own.
class JournalWriter {
  public:
    JournalWriter(std::string& out, std::vector<size_t>& ends, size_t slotBytes)
        : out_(out), ends_(ends), slotBytes_(slotBytes) {
        out_.clear();
        ends_.clear();
    }
    void row(char kind, std::string_view key) {
        room(key.size());
        out_ += kind;
        sharedKey(lastRow_, key);
    }
    void put(std::string_view key, std::string_view value) {
        room(key.size() + value.size() + 10);
        out_ += 'p';
        sharedKey(lastRow_, key);
        putText(out_, value);
    }
    void key(std::string_view key, uint64_t seq, int64_t created, std::string_view digest,
             std::string_view answer) {
        room(key.size() + digest.size() + answer.size() + 40);
        out_ += 'k';
        sharedKey(lastKey_, key);
        putVarint(out_, seq - lastSeq_);
        putVarint(out_, zigzag(created - lastCreated_));
        lastSeq_ = seq;
        lastCreated_ = created;
        out_ += digest.empty() ? '\0' : '\1';
        putText(out_, digest);
        putText(out_, answer);
    }
    // Ends the last row; `ends` then holds where each row ends in `out`. Returns the bytes of
    // the records (the padding left out).
    size_t finish() {
        if (out_.size() > start_ || ends_.empty()) endRow();
        return out_.size() - padding_;
    }

  private:
    // A new row when a record of up to `bytes` (and its fields' lengths) would not fit.
    void room(size_t bytes) {
        if (out_.size() == start_ || out_.size() - start_ + bytes + 32 <= slotBytes_) return;
        endRow();
        lastRow_ = lastKey_ = {};
        lastSeq_ = 0;
        lastCreated_ = 0;
    }
    void endRow() {
        if (out_.size() - start_ < slotBytes_) {
            padding_ += start_ + slotBytes_ - out_.size();
            out_.resize(start_ + slotBytes_, '\0');
        }
        ends_.push_back(out_.size());
        start_ = out_.size();
    }
    // The views stay valid while the rows are written: they are the batch's own strings.
    void sharedKey(std::string_view& last, std::string_view key) {
        size_t shared = 0;
        const size_t most = std::min(last.size(), key.size());
        while (shared < most && last[shared] == key[shared]) ++shared;
        putVarint(out_, shared);
        putText(out_, key.substr(shared));
        last = key;
    }
    std::string& out_;
    std::vector<size_t>& ends_;
    const size_t slotBytes_;
    size_t start_ = 0, padding_ = 0;
    std::string_view lastRow_, lastKey_;
    uint64_t lastSeq_ = 0;
    int64_t lastCreated_ = 0;
};

struct JournalRecord {
    char kind = 0;  // 'P', 'N', 'S' or 'K', whichever form it was written in
    // key: valid until the reader's next record.
    std::string_view key, value, digest, answer;
    uint64_t seq = 0;
    int64_t created = 0;
    bool hasDigest = false;
};

class JournalReader {
  public:
    explicit JournalReader(std::string_view in) : in_(in) {}
    // The next record; false at the end or when the row is damaged (then ok() is false).
    bool next(JournalRecord& r) {
        if (in_.empty() || !ok_) return false;
        r = {};
        const char kind = in_[0];
        in_.remove_prefix(1);
        if (kind == '\0') {  // the padding after the last record
            in_ = {};
            return false;
        }
        const bool compact = kind == 'p' || kind == 'n' || kind == 's' || kind == 'k';
        r.kind = compact ? static_cast<char>(kind - 'a' + 'A') : kind;
        if (compact)
            r.key = sharedKey(kind == 'k' ? lastKey_ : lastRow_);
        else
            r.key = text();
        switch (r.kind) {
            case 'P':
                r.value = text();
                break;
            case 'N':
            case 'S':
                break;
            case 'K': {
                if (compact) {
                    lastSeq_ += varint();
                    lastCreated_ += unzigzag(varint());
                    r.seq = lastSeq_;
                    r.created = lastCreated_;
                } else {
                    r.seq = varint();
                    r.created = static_cast<int64_t>(varint());
                }
                r.hasDigest = !in_.empty() && in_[0] == 1;
                if (in_.empty())
                    ok_ = false;
                else
                    in_.remove_prefix(1);
                r.digest = text();
                r.answer = text();
                break;
            }
            default:
                ok_ = false;
        }
        return ok_;
    }
    bool ok() const { return ok_; }

  private:
    uint64_t varint() {
        uint64_t v = 0;
        for (int shift = 0; shift < 64; shift += 7) {
            if (in_.empty()) break;
            auto b = static_cast<unsigned char>(in_[0]);
            in_.remove_prefix(1);
            v |= uint64_t{b & 0x7fu} << shift;
            if (!(b & 0x80)) return v;
        }
        ok_ = false;
        return 0;
    }
    std::string_view text() {
        uint64_t n = varint();
        if (!ok_ || n > in_.size()) {
            ok_ = false;
            return {};
        }
        auto t = in_.substr(0, n);
        in_.remove_prefix(n);
        return t;
    }
    std::string_view sharedKey(std::string& last) {
        uint64_t shared = varint();
        if (!ok_ || shared > last.size()) {
            ok_ = false;
            return {};
        }
        auto rest = text();
        last.resize(shared);
        last.append(rest);
        return last;
    }
    std::string_view in_;
    bool ok_ = true;
    std::string lastRow_, lastKey_;
    uint64_t lastSeq_ = 0;
    int64_t lastCreated_ = 0;
};

void bindView(sqlite3_stmt* s, int i, std::string_view text) {
    sqlite3_bind_text(s, i, text.data(), static_cast<int>(text.size()), SQLITE_STATIC);
}

}  // namespace

void applyEvent(json::value& view, const Event& e) {
    if (e.type == Event::Type::Put) {
        assign(view, e.path, e.data);
        return;
    }
    if (!e.data.is_object()) return;
    for (auto& kv : e.data.get_object()) {
        auto rel = Path::parse(kv.key());
        if (!rel) continue;
        assign(view, e.path.child(*rel), kv.value());
    }
}

TreeDb::TreeDb(Options options)
    : options_(std::move(options)),
      accounting_(options_.ownerBudgetBytes > 0 || options_.totalBudgetBytes > 0),
      publicSeqOffset_(newSeqOffset()) {
    journal_ = std::make_unique<Journal>();
}

std::unique_ptr<TreeDb> TreeDb::open(const Options& options, std::string* error) {
    std::unique_ptr<TreeDb> db(new TreeDb(options));
    if (!options.file.empty()) {
        if (!db->openStorage(error) || !db->loadTree(error)) return nullptr;
    }
    const int shards = options.groupCommit ? deliveryThreadsFor(options.deliveryThreads) : 1;
    for (int i = 0; i < shards; ++i) db->shards_.push_back(std::make_unique<DeliveryShard>());
    if (options.groupCommit) {
        db->shardThreads_ = true;
        db->committer_ = std::thread([p = db.get()] {
            pthread_setname_np(pthread_self(), "treedb-commit");
            preferShortTurns();
            p->committerLoop();
        });
        if (db->pipelined_)
            db->flusher_ = std::thread([p = db.get()] {
                pthread_setname_np(pthread_self(), "treedb-flush");
                preferShortTurns();
                p->flusherLoop();
            });
        for (auto& shard : db->shards_)
            shard->thread = std::thread([p = db.get(), sh = shard.get()] {
                pthread_setname_np(pthread_self(), "treedb-deliver");
                p->delivererLoop(*sh);
            });
        if (db->checkpointDb_)
            db->checkpointer_ = std::thread([p = db.get()] {
                pthread_setname_np(pthread_self(), "treedb-checkpt");
                p->checkpointerLoop();
            });
    }
    return db;
}

TreeDb::~TreeDb() { close(); }

bool TreeDb::openStorage(std::string* error) {
    if (sqlite3_open_v2(options_.file.c_str(), &db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK) {
        if (error) *error = sqliteError(db_, "cannot open database file");
        return false;
    }
    // Another process on the same file (two tools on one device's store) holds its write
    // lock only for a commit: wait for it rather than fail the commit at once.
    sqlite3_busy_timeout(db_, 5000);
    // WAL with FULL sync: a commit returns only once its log frames are flushed.
    if (!exec(db_, "PRAGMA journal_mode=WAL", error) ||
        !exec(db_, options_.durable ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL",
              error) ||
        !exec(db_, "PRAGMA cache_size=-8000", error) ||
        !exec(db_,
              "CREATE TABLE IF NOT EXISTS nodes(path TEXT PRIMARY KEY, value TEXT NOT NULL) "
              "WITHOUT ROWID",
              error) ||
        !exec(db_,
              "CREATE TABLE IF NOT EXISTS idempotency(key TEXT PRIMARY KEY, seq INTEGER NOT NULL, "
              "created INTEGER NOT NULL, digest BLOB, answer TEXT) WITHOUT ROWID",
              error) ||
        !exec(db_, "CREATE TABLE IF NOT EXISTS meta(name TEXT PRIMARY KEY, value INTEGER)",
              error) ||
        // Transactions' writes not yet applied to the tables above (see TreeDb::Journal).
        // Files of older versions kept one row per transaction here (read at open, then emptied).
        !exec(db_, "CREATE TABLE IF NOT EXISTS journal(seq INTEGER PRIMARY KEY, ops BLOB NOT NULL)",
              error) ||
        // A transaction's row goes into the slot after the last one written since the journal
        // was last applied; rows of write numbers up to meta's 'seq' are applied already.
        !exec(db_,
              "CREATE TABLE IF NOT EXISTS journal_slots(slot INTEGER PRIMARY KEY, seq INTEGER NOT "
              "NULL, ops BLOB NOT NULL)",
              error))
        return false;
    auto prep = [&](const char* sql, sqlite3_stmt** out) {
        if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) == SQLITE_OK)
            return true;
        if (error) *error = sqliteError(db_, sql);
        return false;
    };
    // Keys are pruned by age, and the newest loaded first. The index is ordered by (created,
    // seq), in which a new key always comes last, so a commit's keys share its last pages;
    // files made with the index on `created` alone (new keys all over the newest second's
    // pages) move to it.
    if (!exec(db_, "DROP INDEX IF EXISTS idempotency_age", error) ||
        !exec(db_, "CREATE INDEX IF NOT EXISTS idempotency_by_age ON idempotency(created, seq)",
              error))
        return false;
    // Files made before keys remembered their request gain the columns (known keys keep NULL).
    exec(db_, "ALTER TABLE idempotency ADD COLUMN digest BLOB", nullptr);
    exec(db_, "ALTER TABLE idempotency ADD COLUMN answer TEXT", nullptr);
    std::string limit = "PRAGMA journal_size_limit=" + std::to_string(options_.walLimitBytes);
    if (!exec(db_, limit.c_str(), error)) return false;
    if (options_.maxPages > 0) {
        std::string pages = "PRAGMA max_page_count=" + std::to_string(options_.maxPages);
        if (!exec(db_, pages.c_str(), error)) return false;
    }
    if (options_.groupCommit) {
        // Commits leave the copying of the log to the checkpointer's own connection, which
        // flushes the log before it copies and the database file before the log is reused.
        if (!exec(db_, "PRAGMA wal_autocheckpoint=0", error)) return false;
        // Counts the pages each commit adds to the log (the hook replaced the automatic
        // checkpoints, which are off here).
        sqlite3_wal_hook(db_, &TreeDb::onLogWritten, this);
        if (sqlite3_open_v2(options_.file.c_str(), &checkpointDb_,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK ||
            !exec(checkpointDb_, limit.c_str(), error) ||
            !exec(checkpointDb_, "PRAGMA synchronous=FULL", error)) {
            if (error && error->empty())
                *error = sqliteError(checkpointDb_, "cannot open the database for checkpoints");
            return false;
        }
        sqlite3_busy_timeout(checkpointDb_, 1000);
        // Durable commits: the flusher thread flushes the log after the commit (see flusherLoop).
        if (options_.durable) {
            if (!exec(db_, "PRAGMA synchronous=OFF", error)) return false;
            pipelined_ = true;
        }
    }
    if (sqlite3_open_v2(options_.file.c_str(), &reader_, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK ||
        sqlite3_prepare_v3(reader_, "SELECT seq, digest, answer FROM idempotency WHERE key = ?1",
                           -1, SQLITE_PREPARE_PERSISTENT, &findKeyStmt_, nullptr) != SQLITE_OK) {
        if (error) *error = sqliteError(reader_, "cannot open the database for reading");
        return false;
    }
    // A journal slot's row fills a page, its record's fields and the page's own header aside.
    sqlite3_stmt* pageSize = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA page_size", -1, &pageSize, nullptr) == SQLITE_OK &&
        sqlite3_step(pageSize) == SQLITE_ROW && sqlite3_column_int(pageSize, 0) >= 1024)
        slotBytes_ = static_cast<size_t>(sqlite3_column_int(pageSize, 0)) - 96;
    sqlite3_finalize(pageSize);
    // Rows go in kPutsAtOnce (keys kKeysAtOnce) to a statement where a batch has that many.
    std::string putMany = "INSERT OR REPLACE INTO nodes(path, value) VALUES(?, ?)";
    for (size_t i = 1; i < kPutsAtOnce; ++i) putMany += ",(?, ?)";
    std::string keysMany =
        "INSERT OR REPLACE INTO idempotency(key, seq, created, digest, answer) VALUES(?, ?, ?, ?, "
        "?)";
    for (size_t i = 1; i < kKeysAtOnce; ++i) keysMany += ",(?, ?, ?, ?, ?)";
    if (!prep(putMany.c_str(), &putManyStmt_) || !prep(keysMany.c_str(), &putKeysManyStmt_))
        return false;
    return prep("INSERT OR REPLACE INTO nodes(path, value) VALUES(?1, ?2)", &putStmt_) &&
           prep("DELETE FROM nodes WHERE path = ?1", &deleteNodeStmt_) &&
           prep("DELETE FROM nodes WHERE path >= ?1 AND path < ?2", &deleteSubtreeStmt_) &&
           prep(
               "INSERT OR REPLACE INTO idempotency(key, seq, created, digest, answer) "
               "VALUES(?1, ?2, ?3, ?4, ?5)",
               &putKeyStmt_) &&
           prep("INSERT OR REPLACE INTO meta(name, value) VALUES('seq', ?1)", &putSeqStmt_) &&
           prep("INSERT OR REPLACE INTO journal_slots(slot, seq, ops) VALUES(?1, ?2, ?3)",
                &putJournalStmt_) &&
           // Rewrites the row in its page (an insert over it would delete it first).
           prep("UPDATE journal_slots SET seq = ?2, ops = ?3 WHERE slot = ?1",
                &updateJournalStmt_) &&
           prep("BEGIN IMMEDIATE", &beginStmt_) && prep("COMMIT", &commitStmt_);
}

bool TreeDb::readMeta(const char* name, int64_t* value, std::string* error) {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT value FROM meta WHERE name = ?1", -1, &s, nullptr) !=
        SQLITE_OK) {
        if (error) *error = sqliteError(db_, "cannot read the database's settings");
        return false;
    }
    sqlite3_bind_text(s, 1, name, -1, SQLITE_STATIC);
    const int rc = sqlite3_step(s);
    if (rc == SQLITE_ROW) *value = sqlite3_column_int64(s, 0);
    if (rc != SQLITE_ROW && rc != SQLITE_DONE) {
        if (error) *error = sqliteError(db_, "cannot read the database's settings");
        sqlite3_finalize(s);
        return false;
    }
    sqlite3_finalize(s);
    return true;
}

bool TreeDb::loadTree(std::string* error) {
    std::vector<std::pair<int64_t, std::string>> unapplied;
    if (!replayJournal(&unapplied, error)) return false;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT path, value FROM nodes", -1, &s, nullptr) != SQLITE_OK) {
        if (error) *error = sqliteError(db_, "cannot read nodes");
        return false;
    }
    json::parser parser;
    int rc = SQLITE_ROW;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        std::string_view key(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                             sqlite3_column_bytes(s, 0));
        std::string_view text(reinterpret_cast<const char*>(sqlite3_column_text(s, 1)),
                              sqlite3_column_bytes(s, 1));
        boost::system::error_code ec;
        parser.reset();
        parser.write(text.data(), text.size(), ec);
        if (ec) {
            if (error) *error = "stored value at \"" + std::string(key) + "\" is not JSON";
            sqlite3_finalize(s);
            return false;
        }
        if (accounting_) {
            auto bytes = static_cast<int64_t>(key.size() + text.size());
            storedBytes_ += bytes;
            if (auto owner = rowOwner(key); !owner.empty())
                ownerBytes_[std::string(owner)] += bytes;
        }
        tree_.set(splitStorageKey(key), parser.release());
    }
    // A read that stops early would serve part of the tree as if it were all of it.
    if (rc != SQLITE_DONE) {
        if (error) *error = sqliteError(db_, "cannot read nodes");
        sqlite3_finalize(s);
        return false;
    }
    sqlite3_finalize(s);
    tree_.shrinkToFit();

    std::string recent =
        "SELECT key, seq, created, digest, answer FROM idempotency ORDER BY created DESC LIMIT " +
        std::to_string(options_.idempotencyMemoryKeys);
    if (sqlite3_prepare_v2(db_, recent.c_str(), -1, &s, nullptr) != SQLITE_OK) {
        if (error) *error = sqliteError(db_, "cannot read idempotency keys");
        return false;
    }
    size_t loadedKeys = 0;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
        ++loadedKeys;
        std::string key(reinterpret_cast<const char*>(sqlite3_column_text(s, 0)),
                        sqlite3_column_bytes(s, 0));
        uint64_t seq = static_cast<uint64_t>(sqlite3_column_int64(s, 1));
        const size_t hash = hashKey(key);
        idempotency_.insert(
            StoredKey{std::move(key), hash, {seq, columnText(s, 3), columnText(s, 4)}});
        idempotencyAge_.push_front({hash, seq});  // newest first
        applied_ = std::max(applied_, seq);
    }
    if (rc != SQLITE_DONE) {
        if (error) *error = sqliteError(db_, "cannot read idempotency keys");
        sqlite3_finalize(s);
        return false;
    }
    sqlite3_finalize(s);
    // The disk may hold older keys than those loaded (it holds at most as many otherwise).
    keysOnlyOnDisk_ = loadedKeys >= options_.idempotencyMemoryKeys;
    // Write numbers continue across restarts so replayed keys keep meaningful numbers.
    int64_t storedSeq = 0;
    if (!readMeta("seq", &storedSeq, error)) return false;
    applied_ = std::max(applied_, static_cast<uint64_t>(std::max<int64_t>(storedSeq, 0)));
    committed_ = applied_;
    keysStoredSeq_ = applied_;
    if (!unapplied.empty() && !overlayJournal(unapplied, error)) return false;
    bool storedOffset = false;
    int64_t offset = 0;
    // A failed read must not pass for a missing offset: a new one would renumber every id.
    if (!readMeta("offset", &offset, error)) return false;
    if (offset > 0) {
        publicSeqOffset_ = static_cast<uint64_t>(offset);
        storedOffset = true;
    }
    if (!storedOffset) {
        std::string sql = "INSERT OR REPLACE INTO meta(name, value) VALUES('offset', " +
                          std::to_string(publicSeqOffset_) + ")";
        if (!exec(db_, sql.c_str(), error)) return false;
    }
    // Loading leaves much freed scratch memory behind; hand it back before serving.
    malloc_trim(0);
    return true;
}

void TreeDb::close() {
    {
        std::lock_guard lock(mutex_);
        if (closed_ && !committer_.joinable() && !db_) return;
        closed_ = true;
    }
    wake_.notify_all();
    if (committer_.joinable()) committer_.join();
    {
        std::lock_guard lock(flushMutex_);
        flushStop_ = true;
    }
    flushWake_.notify_all();
    if (flusher_.joinable()) flusher_.join();
    for (auto& shard : shards_) {
        {
            std::lock_guard lock(shard->mutex);
            shard->stop = true;
        }
        shard->wake.notify_all();
    }
    for (auto& shard : shards_)
        if (shard->thread.joinable()) shard->thread.join();
    if (walFd_ >= 0) ::close(walFd_);
    walFd_ = -1;
    checkpointWake_.notify_all();
    if (checkpointer_.joinable()) checkpointer_.join();
    std::lock_guard commit(commitMutex_);
    {
        std::lock_guard reader(readerMutex_);
        sqlite3_finalize(findKeyStmt_);
        findKeyStmt_ = nullptr;
        sqlite3_close(reader_);
        reader_ = nullptr;
    }
    if (checkpointDb_) {
        sqlite3_close(checkpointDb_);
        checkpointDb_ = nullptr;
    }
    if (db_) {
        // The whole log goes into the database file; a clean stop leaves no log behind.
        // Flushed as it is copied: the commits' own flushes were the flusher's.
        exec(db_, "PRAGMA synchronous=FULL", nullptr);
        // A clean stop leaves an empty journal (a file older versions read as it is).
        if (std::string why; !applyJournal(&why))
            spdlog::warn("the journal stays for the next start: {}", why);
        if (sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr) !=
            SQLITE_OK)
            spdlog::warn("final checkpoint failed: {}", sqlite3_errmsg(db_));
        for (auto* s : {putManyStmt_, putKeysManyStmt_}) sqlite3_finalize(s);
        putManyStmt_ = putKeysManyStmt_ = nullptr;
        for (auto* s : {putStmt_, deleteNodeStmt_, deleteSubtreeStmt_, putKeyStmt_, putSeqStmt_,
                        putJournalStmt_, beginStmt_, commitStmt_})
            sqlite3_finalize(s);
        putStmt_ = deleteNodeStmt_ = deleteSubtreeStmt_ = putKeyStmt_ = putSeqStmt_ = nullptr;
        sqlite3_finalize(updateJournalStmt_);
        putJournalStmt_ = updateJournalStmt_ = nullptr;
        beginStmt_ = commitStmt_ = nullptr;
        sqlite3_close(db_);
        db_ = nullptr;
    }
}

bool TreeDb::prepareOutside(WriteRequest& request, Prepared& out, std::string* error) const {
    const bool rows = !options_.file.empty() || accounting_;
    std::string scratch;
    auto add = [&](Path path, std::string key, json::value value) {
        auto& e = out.entries.emplace_back();
        e.key = std::move(key);
        e.path = std::move(path);
        e.value = std::move(value);
        if (!rows) return;
        e.firstPut = out.puts.size();
        if (e.value.is_object()) {
            scratch = e.key;
            collectRows(scratch, e.value, out.puts);
        } else if (!e.value.is_null()) {
            out.puts.push_back({RowOp::Kind::Put, e.key, serializeSorted(e.value)});
        }
        e.putCount = out.puts.size() - e.firstPut;
    };
    switch (request.kind) {
        case WriteRequest::Kind::Remove:
            add(request.path, request.path.storageKey(), nullptr);
            return true;
        case WriteRequest::Kind::Set: {
            if (request.valueNormalized) {
                add(request.path, request.path.storageKey(), std::move(request.value));
                return true;
            }
            auto v = normalized(request.value, request.path.depth(), error);
            if (!v) return false;
            add(request.path, request.path.storageKey(), std::move(*v));
            return true;
        }
        case WriteRequest::Kind::Update: {
            auto entries = request.entries ? std::move(request.entries)
                                           : prepareUpdate(request.path, request.keys, error);
            if (!entries) return false;
            out.entries.reserve(entries->size());
            if (rows) out.puts.reserve(entries->size());
            const std::string base = request.path.storageKey();
            for (auto& e : *entries) {
                // base/relative in one string of the right size.
                std::string key;
                size_t length = base.size() + e.relative.depth();
                for (auto& k : e.relative.keys()) length += k.size();
                key.reserve(length);
                key = base;
                for (auto& k : e.relative.keys()) {
                    if (!key.empty()) key += '/';
                    key += k;
                }
                add(request.path.child(std::move(e.relative)), std::move(key), std::move(e.value));
            }
            return true;
        }
    }
    return false;
}

void TreeDb::apply(Prepared& prepared, Pending& out) {
    out.changes.reserve(prepared.entries.size());
    if (!options_.file.empty()) out.rows.reserve(prepared.puts.size() + 1);
    for (auto& e : prepared.entries) {
        auto puts = std::span(prepared.puts).subspan(e.firstPut, e.putCount);
        std::optional<size_t> depth;
        json::value displaced;
        // In one walk: what was there, and a scalar ancestor the value turns into an object.
        json::value old = tree_.exchange(e.path, e.value, &depth, &displaced);
        // The same value again leaves the tree as it was (no ancestor can have been a scalar).
        if (old == e.value) continue;
        std::optional<Path> displacedAt;
        if (depth) {
            // Its own row goes.
            auto& keys = e.path.keys();
            displacedAt = Path(std::vector<std::string>(keys.begin(), keys.begin() + *depth));
            out.rows.push_back({RowOp::Kind::DeleteNode, displacedAt->storageKey(), {}});
        }
        if (old.is_object())
            out.rows.push_back({RowOp::Kind::DeleteSubtree, e.key, {}});
        else if (!old.is_null() && (e.value.is_null() || e.value.is_object()))
            out.rows.push_back({RowOp::Kind::DeleteNode, e.key, {}});
        if (accounting_) {
            // The rows are what is counted: each leaf's path and JSON text.
            for (auto& r : puts) {
                auto bytes = static_cast<int64_t>(r.key.size() + r.value.size());
                out.totalDelta += bytes;
                addOwnerDelta(out.ownerDelta, rowOwner(r.key), bytes);
            }
            auto taken = [&out](std::string_view owner, int64_t bytes) {
                out.totalDelta -= bytes;
                addOwnerDelta(out.ownerDelta, owner, -bytes);
            };
            forEachRow(e.path, old, taken);
            if (displacedAt) forEachRow(*displacedAt, displaced, taken);
        }
        if (!options_.file.empty())
            for (auto& r : puts) out.rows.push_back(std::move(r));
        out.changes.push_back({std::move(e.path), std::move(old), std::move(e.value),
                               std::move(displacedAt), std::move(displaced)});
    }
    if (accounting_) mergeOwnerDeltas(out.ownerDelta);
}

namespace {
// The tree after a write applied in memory, and before it, rebuilt from the write's changes.
class PendingView : public WriteView {
  public:
    PendingView(const CompactTree& tree, const std::vector<TreeDbChangeRef>& changes)
        : tree_(tree), changes_(changes) {
        for (auto& c : changes_) paths_.push_back(*c.path);
        std::sort(paths_.begin(), paths_.end());
    }
    const json::value* after(const Path& path) const override {
        // Inside a change the new value is at hand; elsewhere it is copied out once.
        for (auto& c : changes_)
            if (c.path->isPrefixOf(path)) return lookup(*c.newValue, c.path->relative(path));
        auto [it, added] = copies_.try_emplace(path.storageKey());
        if (added) it->second = tree_.get(path);
        return it->second.is_null() ? nullptr : &it->second;
    }
    bool existsAfter(const Path& path) const override {
        return tree_.shapeAt(path) != CompactTree::Shape::Absent;
    }
    json::value before(const Path& path) const override {
        for (auto& c : changes_)
            if (*c.displacedAt && (*c.displacedAt)->isPrefixOf(path))
                return valueAt(*c.displaced, (*c.displacedAt)->relative(path));
        for (auto& c : changes_)
            if (c.path->isPrefixOf(path)) return valueAt(*c.oldValue, c.path->relative(path));
        json::value v = tree_.get(path);
        for (auto& c : changes_) {
            if (path.isPrefixOf(*c.path)) assign(v, path.relative(*c.path), *c.oldValue);
            if (*c.displacedAt && path.isPrefixOf(**c.displacedAt))
                assign(v, path.relative(**c.displacedAt), *c.displaced);
        }
        return v;
    }
    const std::vector<Path>& changed() const override { return paths_; }

  private:
    const CompactTree& tree_;
    const std::vector<TreeDbChangeRef>& changes_;
    std::vector<Path> paths_;
    mutable std::map<std::string, json::value> copies_;
};
}  // namespace

bool TreeDb::validate(WriteRequest& request, Pending& p, std::string* error) {
    if (!request.validate || p.changes.empty()) return true;
    std::vector<TreeDbChangeRef> refs;
    refs.reserve(p.changes.size());
    for (auto& c : p.changes)
        refs.push_back({&c.path, &c.oldValue, &c.newValue, &c.displacedAt, &c.displaced});
    auto why = request.validate(PendingView(tree_, refs));
    if (!why) return true;
    for (auto c = p.changes.rbegin(); c != p.changes.rend(); ++c) undoChange(*c);
    if (error) *error = *why;
    return false;
}

void TreeDb::write(WriteRequest request, Done done) {
    std::unique_lock commitLock(commitMutex_, std::defer_lock);
    if (!options_.groupCommit) commitLock.lock();
    std::vector<Pending> inlineBatch;
    WriteOutcome immediate;
    bool answerNow = false, wakeCommitter = false;
    // What needs no tree is done before its lock, which every writer and reader waits for.
    Prepared prepared;
    std::string prepareError;
    const bool preparedOk = prepareOutside(request, prepared, &prepareError);
    const int64_t created = nowSeconds();
    const auto accepted = std::chrono::steady_clock::now();
    // The key as memory will keep it, hashed and copied before the lock.
    const size_t keyHash = request.idempotencyKey.empty() ? 0 : hashKey(request.idempotencyKey);
    StoredKey rememberKey;
    if (!request.idempotencyKey.empty())
        rememberKey = {request.idempotencyKey, keyHash, {0, request.requestDigest, request.answer}};
    // Once memory has let go of keys, a key it does not hold may be on disk: the disk is asked
    // now, not with the tree's lock let go of and taken again.
    std::optional<DiskAnswer> asked;
    if (!request.idempotencyKey.empty() && keysOnlyOnDisk_) {
        asked.emplace();
        asked->evictions = keyEvictions_;
        asked->known = keyOnDisk(request.idempotencyKey);
    }
    {
        std::unique_lock lock(mutex_, std::defer_lock);
        lockSpinning(lock);
        if (closed_) {
            immediate = {WriteError::Closed, "database is closed", 0, false};
            answerNow = true;
        } else if (auto known = request.idempotencyKey.empty()
                                    ? std::nullopt
                                    : knownKey({request.idempotencyKey, keyHash}, lock,
                                               asked ? &*asked : nullptr)) {
            uint64_t seq = known->seq;
            if (!known->digest.empty() && !request.requestDigest.empty() &&
                known->digest != request.requestDigest) {
                immediate = {WriteError::Conflict,
                             "Idempotency-Key already used for a different request", 0, false};
                answerNow = true;
            } else {
                WriteOutcome replay{WriteError::None, {}, seq, true, known->answer};
                if (seq > committed_) {
                    // The first attempt is not on disk yet: the replay shares its fate.
                    commitWaiters_.emplace(seq, [done, replay](bool committed) {
                        if (!done) return;
                        if (committed) return done(replay);
                        done({WriteError::Storage,
                              "storage failure: the first attempt was not stored", 0, false});
                    });
                    return;
                }
                immediate = replay;
                answerNow = true;
            }
        } else if (!preparedOk) {
            immediate = {WriteError::BadRequest, prepareError, 0, false};
            answerNow = true;
        } else {
            Pending p;
            p.kind = request.kind;
            p.base = std::move(request.path);
            std::string error;
            apply(prepared, p);
            if (!validate(request, p, &error)) {
                // Validation happens before the first change, so a refusal changes nothing.
                immediate = {WriteError::BadRequest, error, 0, false};
                answerNow = true;
            } else if (!withinBudget(p, &immediate)) {
                for (auto c = p.changes.rbegin(); c != p.changes.rend(); ++c) undoChange(*c);
                answerNow = true;
            } else {
                account(p, 1);
                p.seq = ++applied_;
                p.done = std::move(done);
                p.idempotencyKey = std::move(request.idempotencyKey);
                p.requestDigest = std::move(request.requestDigest);
                p.answer = std::move(request.answer);
                p.created = created;
                p.accepted = accepted;
                if (!p.idempotencyKey.empty()) {
                    rememberKey.known.seq = p.seq;
                    if (auto it = idempotency_.find(KeyText{p.idempotencyKey, keyHash});
                        it != idempotency_.end())
                        idempotency_.erase(it);
                    idempotency_.insert(std::move(rememberKey));
                    idempotencyAge_.push_back({keyHash, p.seq});
                }
                if (options_.groupCommit) {
                    queue_.push_back(std::move(p));
                    wakeCommitter = ++arrivals_ >= committerWakeAt_;
                } else {
                    inlineBatch.push_back(std::move(p));
                }
            }
        }
    }
    if (answerNow) {
        if (done) done(immediate);
        return;
    }
    if (options_.groupCommit) {
        if (wakeCommitter) wake_.notify_one();
        return;
    }
    commitBatch(inlineBatch);
}

WriteOutcome TreeDb::writeAndWait(WriteRequest request) {
    std::mutex m;
    std::condition_variable cv;
    bool finished = false;
    WriteOutcome result;
    write(std::move(request), [&](const WriteOutcome& o) {
        std::lock_guard lock(m);
        result = o;
        finished = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return finished; });
    return result;
}

int TreeDb::onLogWritten(void* self, sqlite3*, const char*, int frames) {
    auto* db = static_cast<TreeDb*>(self);
    // A log shorter than after the last commit was started afresh.
    int added = frames >= db->lastLogFrames_ ? frames - db->lastLogFrames_ : frames;
    db->lastLogFrames_ = frames;
    db->logPages_ += static_cast<uint64_t>(added);
    return SQLITE_OK;
}

void TreeDb::checkpointerLoop() {
    // A frame of the log: a page and its header.
    int64_t frameBytes = 4096 + 24;
    sqlite3_stmt* pageSize = nullptr;
    if (sqlite3_prepare_v2(checkpointDb_, "PRAGMA page_size", -1, &pageSize, nullptr) ==
            SQLITE_OK &&
        sqlite3_step(pageSize) == SQLITE_ROW)
        frameBytes = sqlite3_column_int64(pageSize, 0) + 24;
    sqlite3_finalize(pageSize);
    std::unique_lock lock(mutex_);
    for (;;) {
        checkpointWake_.wait_for(lock, std::chrono::seconds(1),
                                 [&] { return closed_ || uncheckpointedCommits_ >= 200; });
        if (closed_) return;
        if (uncheckpointedCommits_ == 0) continue;
        uncheckpointedCommits_ = 0;
        lock.unlock();
        // Passive: copies what no reader still needs, never blocks the committer. The next
        // commit after a complete copy starts the log afresh, cut back to walLimitBytes.
        int logged = 0, copied = 0;
        int rc;
        {
            std::lock_guard run(checkpointRun_);
            rc = sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_PASSIVE,
                                           &logged, &copied);
        }
        // Under commits that never pause, a passive copy never finds the log complete, so it
        // is never started afresh and grows without end: past its limit the copy is finished
        // with the committer held, and the next commit starts the log afresh.
        if (rc == SQLITE_OK && static_cast<int64_t>(logged) * frameBytes > options_.walLimitBytes) {
            std::lock_guard commit(commitMutex_);
            std::lock_guard run(checkpointRun_);
            rc = sqlite3_wal_checkpoint_v2(checkpointDb_, nullptr, SQLITE_CHECKPOINT_RESTART,
                                           &logged, &copied);
        }
        if (rc != SQLITE_OK && rc != SQLITE_BUSY)
            warnThrottled("checkpoint failed: " + std::string(sqlite3_errmsg(checkpointDb_)));
        lock.lock();
    }
}

void TreeDb::checkpointNow() {
    std::lock_guard commit(commitMutex_);
    std::lock_guard run(checkpointRun_);
    if (!db_) return;
    // The copy flushes the log first and the database file before the log is cut.
    if (pipelined_) exec(db_, "PRAGMA synchronous=FULL", nullptr);
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    if (pipelined_) exec(db_, "PRAGMA synchronous=OFF", nullptr);
}

void TreeDb::waitForFlusher() {
    std::unique_lock lock(flushMutex_);
    flushGateOpen_ = true;
    flushWake_.notify_one();
    flushIdle_.wait(lock, [&] { return flushQueue_.empty() && !flushBusy_; });
}

void TreeDb::flusherLoop() {
    // Freed when the next flush could not start yet anyway (nothing written, or held for
    // writers on their way), so freeing never stands between two flushes.
    Spent spent;
    for (;;) {
        std::vector<std::vector<Pending>> batches;
        {
            std::unique_lock lock(flushMutex_);
            auto ready = [&] {
                return flushStop_ ||
                       (!flushQueue_.empty() &&
                        (flushGateOpen_ || std::chrono::steady_clock::now() >= flushGateUntil_));
            };
            if (!spent.empty() && (!ready() || spent.batches.size() >= 8)) {
                lock.unlock();
                spent.clear();
                lock.lock();
            }
            flushWake_.wait(lock, [&] { return flushStop_ || !flushQueue_.empty(); });
            if (flushQueue_.empty()) return;  // stopped and drained
            // Held for the writers on their way, until the committer has written them.
            auto held = std::chrono::steady_clock::now();
            if (!flushGateOpen_ && held < flushGateUntil_) {
                flushWake_.wait_until(lock, flushGateUntil_,
                                      [&] { return flushStop_ || flushGateOpen_; });
                gatherMicros_ += micros(std::chrono::steady_clock::now() - held);
            }
            batches.swap(flushQueue_);
            flushBusy_ = true;
            flushGateOpen_ = false;
        }
        // Read by the committer while it gathers; set without the tree's lock, which the writers
        // hold.
        flushing_ = true;
        if (options_.beforeFlush) options_.beforeFlush();
        // fdatasync of any descriptor of the log flushes every page written to it.
        if (walFd_ < 0) walFd_ = ::open((options_.file + "-wal").c_str(), O_RDONLY | O_CLOEXEC);
        auto flushStart = std::chrono::steady_clock::now();
        if (walFd_ < 0 || ::fdatasync(walFd_) != 0) {
            // The commits are in the log but may not be on disk, and a retry cannot tell:
            // nobody may hear of them, and nothing here may answer from them any more.
            spdlog::critical("cannot flush the database log to disk ({}): stopping",
                             std::strerror(errno));
            spdlog::shutdown();
            std::_Exit(75);
        }
        ++flushes_;
        auto flushed = std::chrono::steady_clock::now();
        auto took = flushed - flushStart;
        flushMicros_ += micros(took);
        size_t carried = 0;
        for (auto& b : batches) carried += b.size();
        auto gather = std::chrono::microseconds(
            static_cast<int64_t>(std::min(static_cast<double>(micros(took)) * options_.gatherShare,
                                          static_cast<double>(options_.gatherMaxMicros))));
        {
            std::lock_guard lock(flushMutex_);
            flushGateUntil_ = flushed + gather;
        }
        // The committer hears of the flush's end (and starts gathering) with the first batch's
        // commit: the tree's lock is taken once for both.
        FlushEnd flushEnd{carried, flushed + gather};
        for (auto& b : batches) {
            flushedWrites_ += b.size();
            for (auto& p : b) waitMicros_ += micros(flushed - p.accepted);
            // Answered from here when no transaction waits for the next flush yet (this thread
            // would only wait), else by a delivering thread while the next flush runs.
            bool answerHere;
            {
                std::lock_guard lock(flushMutex_);
                answerHere = flushQueue_.empty();
            }
            finishBatch(b, &spent, answerHere, b.empty() ? nullptr : &flushEnd);
            if (!b.empty()) flushEnd.told = true;
            spent.batches.push_back(std::move(b));
        }
        if (!flushEnd.told) {
            {
                std::lock_guard lock(mutex_);
                endFlush(flushEnd);
            }
            wake_.notify_one();
        }
        {
            std::lock_guard lock(flushMutex_);
            flushBusy_ = false;
        }
        flushIdle_.notify_all();
    }
}

void TreeDb::committerLoop() {
    for (;;) {
        std::vector<Pending> batch;
        bool gathered = false;
        {
            std::unique_lock lock(mutex_);
            committerWakeAt_ = 0;
            wake_.wait(lock, [&] { return closed_ || !queue_.empty(); });
            if (queue_.empty()) return;  // closed and drained
            if (pipelined_) gatherWrites(lock);
            committerWakeAt_ = 0;
            gathered = !flushing_;
            if (queue_.size() <= options_.maxBatch) {
                batch.swap(queue_);
                // About as many come next time: room made now, not by the writers as they queue.
                queue_.reserve(std::max<size_t>(2 * batch.size(), 64));
            } else {
                batch.assign(std::make_move_iterator(queue_.begin()),
                             std::make_move_iterator(queue_.begin() + options_.maxBatch));
                queue_.erase(queue_.begin(), queue_.begin() + options_.maxBatch);
            }
        }
        std::lock_guard commit(commitMutex_);
        if (!pipelined_) {
            commitBatch(batch);
            continue;
        }
        std::string error;
        auto storeStart = std::chrono::steady_clock::now();
        bool stored = storeBatch(batch, &error);
        storeMicros_ += micros(std::chrono::steady_clock::now() - storeStart);
        if (!stored) {
            // Earlier transactions settle first; then this one and those behind it are undone.
            waitForFlusher();
            failBatch(batch, error);
            continue;
        }
        readyForFinish(batch);
        // The rows are stored: freed here once the flusher has the batch, not by the flusher.
        std::vector<std::vector<RowOp>> storedRows;
        storedRows.reserve(batch.size());
        for (auto& p : batch) storedRows.push_back(std::move(p.rows));
        {
            std::lock_guard lock(flushMutex_);
            flushQueue_.push_back(std::move(batch));
            // Gathered while no flush ran: flush it now.
            if (gathered) flushGateOpen_ = true;
        }
        flushWake_.notify_one();
        // The journal goes into the tables while the flusher flushes what it was just handed,
        // so no flush waits for it (its pages go with the next one).
        if (db_ && journal_->due()) {
            auto applyStart = std::chrono::steady_clock::now();
            if (std::string why; !applyJournal(&why))
                warnThrottled("cannot apply the journal yet (it is kept): " + why);
            storeMicros_ += micros(std::chrono::steady_clock::now() - applyStart);
        }
    }
}

void TreeDb::gatherWrites(std::unique_lock<std::mutex>& lock) {
    for (;;) {
        if (closed_ || queue_.size() >= options_.maxBatch) return;
        if (flushing_) {
            // The disk is busy: write what comes meanwhile in a few transactions.
            if (queue_.size() >= options_.storeChunk) return;
            committerWakeAt_ = arrivals_ + (options_.storeChunk - queue_.size());
            wake_.wait(lock);
            continue;
        }
        if (arrivals_ - arrivalsAtFlushEnd_ >= gatherTarget_) return;
        if (std::chrono::steady_clock::now() >= gatherUntil_) return;
        committerWakeAt_ = arrivalsAtFlushEnd_ + gatherTarget_;
        wake_.wait_until(lock, gatherUntil_);
    }
}

bool TreeDb::storeBatch(std::vector<Pending>& batch, std::string* error) {
    if (!db_) return true;
    auto& journal = *journal_;
    // With a flusher, the committer applies a due journal once it has handed a transaction
    // over, while the flush runs; here only when that is not enough.
    if (journal.due() &&
        (!pipelined_ || journal.overdue() || journal.bytes >= options_.journalLimitBytes)) {
        // In a transaction of its own: when it fails (a full disk) the journal is kept and
        // applied later, and this transaction still goes ahead.
        if (std::string why; !applyJournal(&why)) {
            if (journal.bytes >= options_.journalLimitBytes) {
                // Memory holds all of it too: no more until it can go into the tables.
                if (error) *error = "the journal is full and cannot be applied: " + why;
                journal.applySoon = true;
                return false;
            }
            warnThrottled("cannot apply the journal yet (it is kept): " + why);
        }
    }
    if (!step(beginStmt_)) {
        if (error) *error = sqliteError(db_, "BEGIN IMMEDIATE");
        journal.applySoon = true;
        return false;
    }
    auto fail = [&](const char* what) {
        if (error) *error = sqliteError(db_, what);
        exec(db_, "ROLLBACK", nullptr);
        journal.applySoon = true;
        return false;
    };
    auto& blob = journal.blob;
    JournalWriter writer(blob, journal.blobEnds, slotBytes_);
    for (auto& p : batch) {
        for (auto& r : p.rows) {
            switch (r.kind) {
                case RowOp::Kind::Put:
                    writer.put(r.key, r.value);
                    break;
                case RowOp::Kind::DeleteNode:
                    writer.row('n', r.key);
                    break;
                case RowOp::Kind::DeleteSubtree:
                    writer.row('s', r.key);
                    break;
            }
        }
        if (p.idempotencyKey.empty()) continue;
        writer.key(p.idempotencyKey, p.seq, p.created, p.requestDigest, p.answer);
    }
    writer.finish();
    // The slots after the journal's last: they are rewritten in place from the first again once
    // the journal is applied, so a transaction adds no page of its own to the file.
    size_t from = 0;
    for (size_t i = 0; i < journal.blobEnds.size(); ++i) {
        const size_t end = journal.blobEnds[i];
        for (auto* stmt : {updateJournalStmt_, putJournalStmt_}) {
            sqlite3_bind_int64(stmt, 1, static_cast<int64_t>(journal.slots + i));
            sqlite3_bind_int64(stmt, 2, static_cast<int64_t>(batch.back().seq));
            sqlite3_bind_blob(stmt, 3, blob.data() + from, static_cast<int>(end - from),
                              SQLITE_STATIC);
            if (!step(stmt)) return fail("cannot store the journal");
            if (sqlite3_changes(db_) > 0) break;  // the slot was there
        }
        from = end;
    }
    pruneIdempotency(batch.back().created);
    if (options_.faultInjector) {
        if (auto fault = options_.faultInjector()) {
            if (error) *error = *fault;
            exec(db_, "ROLLBACK", nullptr);
            journal.applySoon = true;
            return false;
        }
    }
    if (!step(commitStmt_)) return fail("cannot commit");
    journalBatch(batch);
    return true;
}

void TreeDb::journalBatch(std::vector<Pending>& batch) {
    // The batch is stored for good (it is never undone now): its rows and keys move here.
    auto& j = *journal_;
    for (auto& p : batch) {
        for (auto& r : p.rows) {
            j.bytes += fullRecordBytes(r.key, r.value);
            if (r.kind == RowOp::Kind::DeleteSubtree) {
                if (r.key.empty()) {
                    j.rows.clear();
                    j.subtreeDeletes.clear();
                } else {
                    j.rows.erase(j.rows.lower_bound(r.key + '/'), j.rows.lower_bound(r.key + '0'));
                }
                j.subtreeDeletes.push_back(std::move(r.key));
                continue;
            }
            auto& row = j.rows.try_emplace(std::move(r.key)).first->second;
            row.put = r.kind == RowOp::Kind::Put;
            row.value = std::move(r.value);
        }
        if (p.idempotencyKey.empty()) continue;
        j.bytes += fullKeyBytes(p.idempotencyKey, p.requestDigest, p.answer);
        j.keys.push_back({std::move(p.idempotencyKey), p.seq, p.created, std::move(p.requestDigest),
                          std::move(p.answer)});
    }
    j.through = batch.back().seq;
    ++j.commits;
    j.slots += j.blobEnds.size();
}

bool TreeDb::applyJournal(std::string* error) {
    auto& j = *journal_;
    if (!db_ || j.commits == 0) return true;
    if (!step(beginStmt_)) {
        if (error) *error = sqliteError(db_, "BEGIN IMMEDIATE");
        return false;
    }
    auto fail = [&](const char* what) {
        if (error) *error = sqliteError(db_, what);
        exec(db_, "ROLLBACK", nullptr);
        return false;
    };
    // The journal's slots stay, to be rewritten: the write number in meta tells they are applied.
    sqlite3_bind_int64(putSeqStmt_, 1, static_cast<int64_t>(j.through));
    if (!step(putSeqStmt_)) return fail("cannot store write number");
    // Rows an older version left go first: their pages are free again for the rows below.
    if (j.legacyRows && !exec(db_, "DELETE FROM journal", error))
        return fail("cannot delete the journal");
    // Slots past the usual number (a journal that could not be applied for long) are let go of.
    if (j.slots < 256 && !exec(db_, "DELETE FROM journal_slots WHERE slot >= 256", error))
        return fail("cannot delete journal slots");
    for (auto& key : j.subtreeDeletes) {
        if (key.empty()) {
            if (!exec(db_, "DELETE FROM nodes", error)) return fail("cannot delete tree");
            continue;
        }
        std::string from = key + "/", to = key + "0";  // '0' sorts right after '/'
        bindText(deleteSubtreeStmt_, 1, from);
        bindText(deleteSubtreeStmt_, 2, to);
        if (!step(deleteSubtreeStmt_)) return fail("cannot delete subtree");
    }
    // Distinct rows: deletes and puts in any order; puts kPutsAtOnce to a statement.
    std::vector<std::pair<const std::string*, const std::string*>> puts;
    puts.reserve(kPutsAtOnce);
    auto storePuts = [&](sqlite3_stmt* s) {
        for (size_t i = 0; i < puts.size(); ++i) {
            bindText(s, static_cast<int>(2 * i + 1), *puts[i].first);
            bindText(s, static_cast<int>(2 * i + 2), *puts[i].second);
        }
        bool ok = step(s);
        puts.clear();
        return ok;
    };
    for (auto& [key, row] : j.rows) {
        if (!row.put) {
            bindText(deleteNodeStmt_, 1, key);
            if (!step(deleteNodeStmt_)) return fail("cannot delete value");
            continue;
        }
        puts.emplace_back(&key, &row.value);
        if (puts.size() == kPutsAtOnce && !storePuts(putManyStmt_))
            return fail("cannot store value");
    }
    for (auto& [key, value] : puts) {
        bindText(putStmt_, 1, *key);
        bindText(putStmt_, 2, *value);
        if (!step(putStmt_)) return fail("cannot store value");
    }
    auto bindKey = [](sqlite3_stmt* s, int at, const Journal::Key& k) {
        bindText(s, at, k.key);
        sqlite3_bind_int64(s, at + 1, static_cast<int64_t>(k.seq));
        sqlite3_bind_int64(s, at + 2, k.created);
        if (k.digest.empty())
            sqlite3_bind_null(s, at + 3);
        else
            sqlite3_bind_blob(s, at + 3, k.digest.data(), static_cast<int>(k.digest.size()),
                              SQLITE_STATIC);
        bindText(s, at + 4, k.answer);
    };
    size_t done = 0;
    for (; j.keys.size() - done >= kKeysAtOnce; done += kKeysAtOnce) {
        for (size_t i = 0; i < kKeysAtOnce; ++i)
            bindKey(putKeysManyStmt_, static_cast<int>(5 * i + 1), j.keys[done + i]);
        if (!step(putKeysManyStmt_)) return fail("cannot store idempotency key");
    }
    for (; done < j.keys.size(); ++done) {
        bindKey(putKeyStmt_, 1, j.keys[done]);
        if (!step(putKeyStmt_)) return fail("cannot store idempotency key");
    }
    if (options_.applyFaultInjector) {
        if (auto fault = options_.applyFaultInjector()) {
            if (error) *error = *fault;
            exec(db_, "ROLLBACK", nullptr);
            return false;
        }
    }
    if (!step(commitStmt_)) return fail("cannot commit");
    {
        std::lock_guard lock(mutex_);
        keysStoredSeq_ = j.through;
    }
    j.clear();
    return true;
}

bool TreeDb::replayJournal(std::vector<std::pair<int64_t, std::string>>* unapplied,
                           std::string* error) {
    // What a stop left in the journal goes into the tables, in the order it was written: the
    // rows an older version left, and the slots of writes past those the tables hold.
    std::vector<std::pair<int64_t, std::string>> rows;
    int64_t appliedThrough = 0;
    size_t legacy = 0;
    sqlite3_stmt* s = nullptr;
    // The write number the tables hold and the slots past it are read in one snapshot.
    if (!exec(db_, "BEGIN", error)) return false;
    auto readFailed = [&](const char* what) {
        if (error) *error = sqliteError(db_, what);
        if (s) sqlite3_finalize(s);
        exec(db_, "ROLLBACK", nullptr);
        return false;
    };
    if (!readMeta("seq", &appliedThrough, error)) {
        exec(db_, "ROLLBACK", nullptr);
        return false;
    }
    const char* reads[] = {
        "SELECT seq, ops, -1 FROM journal ORDER BY seq",
        "SELECT seq, ops, slot FROM journal_slots WHERE seq > ?1 ORDER BY seq, slot"};
    int64_t lastSlot = -1;
    for (const char* sql : reads) {
        if (sqlite3_prepare_v2(db_, sql, -1, &s, nullptr) != SQLITE_OK)
            return readFailed("cannot read the journal");
        sqlite3_bind_int64(s, 1, appliedThrough);
        int rc = SQLITE_ROW;
        while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
            auto* data = static_cast<const char*>(sqlite3_column_blob(s, 1));
            rows.emplace_back(
                sqlite3_column_int64(s, 0),
                std::string(data ? data : "", static_cast<size_t>(sqlite3_column_bytes(s, 1))));
            lastSlot = std::max<int64_t>(lastSlot, sqlite3_column_int64(s, 2));
        }
        if (rc != SQLITE_DONE) return readFailed("cannot read the journal");
        sqlite3_finalize(s);
        s = nullptr;
        if (sql == reads[0]) legacy = rows.size();
    }
    if (!exec(db_, "COMMIT", error)) return false;
    if (rows.empty()) return true;
    for (auto& [seq, blob] : rows) {
        JournalReader reader(blob);
        JournalRecord r;
        while (reader.next(r)) {
        }
        if (!reader.ok()) {
            if (error) *error = "the database's journal row " + std::to_string(seq) + " is damaged";
            return false;
        }
    }
    std::string failure;
    if (!exec(db_, "BEGIN IMMEDIATE", &failure)) {
        spdlog::warn("the database's journal is applied later: {}", failure);
        journal_->legacyRows = legacy > 0;
        journal_->slots = static_cast<size_t>(lastSlot + 1);  // the slots in use stay
        unapplied->swap(rows);
        return true;
    }
    for (auto& [seq, blob] : rows) {
        JournalReader reader(blob);
        JournalRecord r;
        while (failure.empty() && reader.next(r)) {
            bool ok = true;
            switch (r.kind) {
                case 'P':
                    bindView(putStmt_, 1, r.key);
                    bindView(putStmt_, 2, r.value);
                    ok = step(putStmt_);
                    break;
                case 'N':
                    bindView(deleteNodeStmt_, 1, r.key);
                    ok = step(deleteNodeStmt_);
                    break;
                case 'S': {
                    if (r.key.empty()) {
                        ok = exec(db_, "DELETE FROM nodes", nullptr);
                        break;
                    }
                    std::string from = std::string(r.key) + "/", to = std::string(r.key) + "0";
                    bindText(deleteSubtreeStmt_, 1, from);
                    bindText(deleteSubtreeStmt_, 2, to);
                    ok = step(deleteSubtreeStmt_);
                    break;
                }
                case 'K':
                    bindView(putKeyStmt_, 1, r.key);
                    sqlite3_bind_int64(putKeyStmt_, 2, static_cast<int64_t>(r.seq));
                    sqlite3_bind_int64(putKeyStmt_, 3, r.created);
                    if (r.hasDigest)
                        sqlite3_bind_blob(putKeyStmt_, 4, r.digest.data(),
                                          static_cast<int>(r.digest.size()), SQLITE_STATIC);
                    else
                        sqlite3_bind_null(putKeyStmt_, 4);
                    bindView(putKeyStmt_, 5, r.answer);
                    ok = step(putKeyStmt_);
                    break;
            }
            if (!ok) failure = sqliteError(db_, "cannot apply the journal");
        }
    }
    // The slots are applied once meta's number is past them; the older rows go.
    int64_t through = appliedThrough;
    for (auto& row : rows) through = std::max(through, row.first);
    sqlite3_bind_int64(putSeqStmt_, 1, through);
    if (failure.empty() && !step(putSeqStmt_))
        failure = sqliteError(db_, "cannot store write number");
    if (failure.empty() && legacy > 0 && !exec(db_, "DELETE FROM journal", &failure)) {
    }
    if (failure.empty() && exec(db_, "COMMIT", &failure)) return true;
    // A full disk: the journal stays, and memory holds what it adds until it can be applied.
    exec(db_, "ROLLBACK", nullptr);
    spdlog::warn("the database's journal is applied later: {}", failure);
    journal_->legacyRows = legacy > 0;
    journal_->slots = static_cast<size_t>(lastSlot + 1);
    unapplied->swap(rows);
    return true;
}

bool TreeDb::overlayJournal(std::vector<std::pair<int64_t, std::string>>& unapplied,
                            std::string* error) {
    auto& j = *journal_;
    auto count = [this](int sign) {
        return [this, sign](std::string_view owner, int64_t bytes) {
            storedBytes_ = std::max<int64_t>(0, storedBytes_ + sign * bytes);
            if (owner.empty()) return;
            auto& b = ownerBytes_[std::string(owner)];
            b += sign * bytes;
            if (b <= 0) ownerBytes_.erase(std::string(owner));
        };
    };
    json::parser parser;
    for (auto& [seq, blob] : unapplied) {
        JournalReader reader(blob);
        JournalRecord r;
        while (reader.next(r)) {
            j.bytes += r.kind == 'K' ? fullKeyBytes(r.key, r.digest, r.answer)
                                     : fullRecordBytes(r.key, r.value);
            if (r.kind == 'K') {
                std::string key(r.key);
                const size_t hash = hashKey(key);
                if (auto it = idempotency_.find(KeyText{key, hash}); it != idempotency_.end())
                    idempotency_.erase(it);
                idempotency_.insert(
                    StoredKey{key, hash, {r.seq, std::string(r.digest), std::string(r.answer)}});
                idempotencyAge_.push_back({hash, r.seq});
                j.keys.push_back({std::move(key), r.seq, r.created,
                                  r.hasDigest ? std::string(r.digest) : std::string(),
                                  std::string(r.answer)});
                continue;
            }
            Path at = splitStorageKey(r.key);
            json::value now;
            if (r.kind == 'P') {
                boost::system::error_code ec;
                parser.reset();
                parser.write(r.value.data(), r.value.size(), ec);
                if (ec) {
                    if (error)
                        *error = "journal value at \"" + std::string(r.key) + "\" is not JSON";
                    return false;
                }
                now = parser.release();
            }
            if (accounting_) forEachRow(at, tree_.get(at), count(-1));
            tree_.set(at, now);
            if (accounting_) forEachRow(at, now, count(1));
            // As journalBatch keeps them: each row's last write, subtree deletes first.
            std::string key(r.key);
            if (r.kind == 'S') {
                if (key.empty()) {
                    j.rows.clear();
                    j.subtreeDeletes.clear();
                } else {
                    j.rows.erase(j.rows.lower_bound(key + '/'), j.rows.lower_bound(key + '0'));
                }
                j.subtreeDeletes.push_back(std::move(key));
                continue;
            }
            auto& row = j.rows.try_emplace(std::move(key)).first->second;
            row.put = r.kind == 'P';
            row.value = std::string(r.value);
        }
        if (j.commits == 0 || j.through != static_cast<uint64_t>(seq)) ++j.commits;
        j.through = static_cast<uint64_t>(seq);
        applied_ = std::max(applied_, static_cast<uint64_t>(seq));
    }
    committed_ = applied_;
    j.applySoon = true;
    // Memory keeps every key until the journal is in the tables.
    keysStoredSeq_ = 0;
    return true;
}

void TreeDb::pruneIdempotency(int64_t now) {
    // Runs inside the batch's transaction. Memory keeps the newest keys that are on disk.
    {
        std::lock_guard lock(mutex_);
        while (idempotency_.size() > options_.idempotencyMemoryKeys && !idempotencyAge_.empty()) {
            auto found = idempotency_.find(idempotencyAge_.front());
            if (found != idempotency_.end()) {
                if (found->known.seq > keysStoredSeq_) {
                    // Not in the keys table yet: the next transaction applies the journal first.
                    journal_->applySoon = true;
                    break;
                }
                idempotency_.erase(found);
                keysOnlyOnDisk_ = true;
                ++keyEvictions_;
            }
            idempotencyAge_.pop_front();
        }
    }
    if (!db_ || now - lastDiskPrune_ < 60) return;
    lastDiskPrune_ = now;
    std::string sql = "DELETE FROM idempotency WHERE created < " +
                      std::to_string(now - options_.idempotencyTtlSeconds);
    exec(db_, sql.c_str(), nullptr);
}

std::optional<TreeDb::KnownKey> TreeDb::knownKey(KeyText key, std::unique_lock<std::mutex>& lock,
                                                 const DiskAnswer* asked) {
    for (;;) {
        if (auto it = idempotency_.find(key); it != idempotency_.end()) return it->known;
        if (!keysOnlyOnDisk_) return std::nullopt;
        // Asked before the lock: a key memory does not hold now and did not let go of since is
        // where the disk said (a key is always in memory, on disk or both).
        if (asked && keyEvictions_ == asked->evictions) return asked->known;
        asked = nullptr;
        // Looked up on disk without the tree's lock, which every other writer waits for. A
        // key taken meanwhile is in memory when the lock is back; one that left memory
        // meanwhile (it is on disk then) may have been missed: look again.
        uint64_t evictions = keyEvictions_;
        lock.unlock();
        auto found = keyOnDisk(std::string(key.text));
        lock.lock();
        if (auto it = idempotency_.find(key); it != idempotency_.end()) return it->known;
        if (keyEvictions_ == evictions) return found;
    }
}

std::optional<TreeDb::KnownKey> TreeDb::keyOnDisk(const std::string& key) {
    std::lock_guard lock(readerMutex_);
    if (!findKeyStmt_) return std::nullopt;
    bindText(findKeyStmt_, 1, key);
    std::optional<KnownKey> known;
    if (sqlite3_step(findKeyStmt_) == SQLITE_ROW)
        known = KnownKey{static_cast<uint64_t>(sqlite3_column_int64(findKeyStmt_, 0)),
                         columnText(findKeyStmt_, 1), columnText(findKeyStmt_, 2)};
    sqlite3_reset(findKeyStmt_);
    sqlite3_clear_bindings(findKeyStmt_);
    return known;
}

void TreeDb::undoChange(const Change& c) {
    tree_.set(c.path, c.oldValue);
    if (c.displacedAt) tree_.set(*c.displacedAt, c.displaced);
}

bool TreeDb::withinBudget(const Pending& p, WriteOutcome* refusal) const {
    if (!accounting_) return true;
    if (options_.totalBudgetBytes > 0 && p.totalDelta > 0 &&
        storedBytes_ + p.totalDelta > options_.totalBudgetBytes) {
        *refusal = {WriteError::Full,
                    "The database is full: it holds at most " +
                        std::to_string(options_.totalBudgetBytes) + " bytes of data",
                    0, false};
        return false;
    }
    if (options_.ownerBudgetBytes <= 0) return true;
    for (auto& [owner, delta] : p.ownerDelta) {
        if (delta <= 0) continue;
        auto it = ownerBytes_.find(owner);
        int64_t now = it == ownerBytes_.end() ? 0 : it->second;
        if (now + delta <= options_.ownerBudgetBytes) continue;
        *refusal = {WriteError::OverBudget,
                    "Data budget exceeded: what is stored for \"" + owner.substr(0, 64) +
                        "\" may take at most " + std::to_string(options_.ownerBudgetBytes) +
                        " bytes (" + std::to_string(now) + " stored, the write adds " +
                        std::to_string(delta) + ")",
                    0, false};
        return false;
    }
    return true;
}

void TreeDb::account(const Pending& p, int sign) {
    if (!accounting_) return;
    storedBytes_ = std::max<int64_t>(0, storedBytes_ + sign * p.totalDelta);
    for (auto& [owner, delta] : p.ownerDelta) {
        auto& bytes = ownerBytes_[owner];
        bytes += sign * delta;
        if (bytes <= 0) ownerBytes_.erase(owner);
    }
}

void TreeDb::undo(std::vector<Pending>& batch) {
    for (auto p = batch.rbegin(); p != batch.rend(); ++p) {
        account(*p, -1);
        for (auto c = p->changes.rbegin(); c != p->changes.rend(); ++c) undoChange(*c);
        if (p->idempotencyKey.empty()) continue;
        if (auto it = idempotency_.find(KeyText{p->idempotencyKey, hashKey(p->idempotencyKey)});
            it != idempotency_.end())
            idempotency_.erase(it);
    }
}

void TreeDb::commitBatch(std::vector<Pending>& batch) {
    if (batch.empty()) return;
    std::string error;
    if (!storeBatch(batch, &error)) return failBatch(batch, error);
    finishBatch(batch);
}

void TreeDb::failBatch(std::vector<Pending>& batch, const std::string& error) {
    // Memory runs ahead of the disk: undo this batch and everything queued behind it.
    // Nobody heard of these writes: no answer, event or read went out before the commit.
    std::vector<Pending> failed;
    std::multimap<uint64_t, std::function<void(bool)>> waiters;
    // Listeners registered meanwhile took a first value that was never stored: each gets the
    // value as it is now instead.
    std::vector<ShardWork> work(shards_.size());
    {
        std::lock_guard lock(mutex_);
        failed = std::move(batch);
        for (auto& p : queue_) failed.push_back(std::move(p));
        queue_.clear();
        undo(failed);
        ++failedCommits_;
        // Every write before this batch is stored, every one from it on undone. Nobody heard of
        // the undone ones, so their numbers are handed out again, as they are after a restart:
        // a listener's or a stream's number always names a stored write.
        applied_ = failed.front().seq - 1;
        committed_ = applied_;
        waiters.swap(commitWaiters_);
        for (auto& l : awaitingInitial_)
            work[l->shard].restarts.emplace_back(l, tree_.get(l->path), committed_);
        awaitingInitial_.clear();
    }
    warnThrottled("commit of " + std::to_string(failed.size()) + " writes failed: " + error);
    std::vector<std::pair<Done, uint64_t>> dones;
    for (auto& p : failed)
        if (p.done) dones.emplace_back(std::move(p.done), p.seq);
    handOver(std::move(work), [dones = std::move(dones), waiters = std::move(waiters),
                               message = "storage failure: " + error]() mutable {
        for (auto& [done, seq] : dones) done({WriteError::Storage, message, seq, false});
        for (auto& [seq, fn] : waiters) fn(false);
    });
}

std::shared_ptr<TreeDb::Committed> TreeDb::historyEntry(const Pending& p) {
    auto h = std::make_shared<Committed>();
    h->seq = p.seq;
    h->kind = p.kind;
    for (auto& c : p.changes)
        h->bytes += approximateSize(c.oldValue) + approximateSize(c.newValue) + 64;
    return h;
}

void TreeDb::readyForFinish(std::vector<Pending>& batch) {
    const bool observed = observed_.load();
    for (auto& p : batch) {
        if (options_.historyWrites > 0) p.entry = historyEntry(p);
        if (!observed) continue;
        p.changedPaths.reserve(p.changes.size());
        for (auto& c : p.changes) p.changedPaths.push_back(c.path);
        p.pathsReady = true;
    }
}

void TreeDb::endFlush(const FlushEnd& end) {
    flushing_ = false;
    arrivalsAtFlushEnd_ = arrivals_;
    gatherTarget_ = end.carried;
    gatherUntil_ = end.gatherUntil;
}

void TreeDb::finishBatch(std::vector<Pending>& batch, Spent* spent, bool answerHere,
                         const FlushEnd* flushEnd) {
    std::vector<ShardWork> work(shards_.size());
    std::vector<std::function<void(bool)>> waiters;
    std::vector<Path> changed;
    const bool observed = observed_.load();
    // The history's entries are made before the tree's lock, which every writer waits for;
    // the changes move into them once the lock is held (events are made of the changes).
    std::vector<std::shared_ptr<Committed>> entries;
    if (options_.historyWrites > 0) {
        entries.reserve(batch.size());
        for (auto& p : batch) entries.push_back(p.entry ? std::move(p.entry) : historyEntry(p));
    }
    // What leaves the history is freed after the lock, by the caller's Spent when it has one.
    Spent local;
    Spent& gone = spent ? *spent : local;
    {
        std::unique_lock lock(mutex_, std::defer_lock);
        lockSpinning(lock);
        if (flushEnd && !flushEnd->told) endFlush(*flushEnd);
        committed_ = batch.back().seq;
        ++commits_;
        if (++uncheckpointedCommits_ >= 200) checkpointWake_.notify_one();
        for (size_t i = 0; i < batch.size(); ++i) {
            auto& p = batch[i];
            eventsFor(p, work);
            if (observed && p.pathsReady) {
                std::move(p.changedPaths.begin(), p.changedPaths.end(),
                          std::back_inserter(changed));
            } else if (observed) {
                for (auto& c : p.changes) changed.push_back(c.path);
            }
            if (entries.empty()) continue;
            auto& h = entries[i];
            h->base = std::move(p.base);
            h->changes = std::move(p.changes);
            historyBytes_ += h->bytes;
            history_.push_back(std::move(h));
            while (!history_.empty() && (history_.size() > options_.historyWrites ||
                                         historyBytes_ > options_.historyBytes)) {
                historyBytes_ -= history_.front()->bytes;
                gone.history.push_back(std::move(history_.front()));
                history_.pop_front();
            }
        }
        auto end = commitWaiters_.upper_bound(committed_);
        for (auto it = commitWaiters_.begin(); it != end; ++it)
            waiters.push_back(std::move(it->second));
        commitWaiters_.erase(commitWaiters_.begin(), end);
        std::erase_if(awaitingInitial_, [&](const std::shared_ptr<Listener>& l) {
            if (l->startSeq > committed_) return false;
            work[l->shard].initials.push_back(l);
            return true;
        });
    }
    if (flushEnd && !flushEnd->told) wake_.notify_one();
    std::vector<std::pair<Done, uint64_t>> dones;
    for (auto& p : batch)
        if (p.done) dones.emplace_back(std::move(p.done), p.seq);
    handOver(
        std::move(work),
        [this, dones = std::move(dones), waiters = std::move(waiters), changed = std::move(changed),
         last = batch.back().seq]() mutable {
            for (auto& [done, seq] : dones) done({WriteError::None, {}, seq, false});
            for (auto& fn : waiters) fn(true);
            std::lock_guard observing(observerMutex_);
            if (commitObserver_) commitObserver_(last, changed);
        },
        answerHere);
}

TreeDb::DeliveryShard& TreeDb::shardOf(const Listener& l) { return *shards_[l.shard]; }

TreeDb::ListenerList& TreeDb::writableList(PathListeners& listeners, size_t shard) {
    if (listeners.byShard.size() < shards_.size()) {
        listeners.byShard.resize(shards_.size());
        listeners.lent.resize(shards_.size());
    }
    auto& part = listeners.byShard[shard];
    // A list lent to deliveries never changes: they keep it, the path goes on with a copy.
    if (!part) {
        part = std::make_shared<ListenerList>();
    } else if (listeners.lent[shard]) {
        part = std::make_shared<ListenerList>(*part);
    }
    listeners.lent[shard] = 0;
    return *part;
}

void TreeDb::runShardWork(DeliveryShard& shard, ShardWork& w) {
    if (options_.aroundDelivery && !w.groups.empty())
        return options_.aroundDelivery([&] { deliverShardWork(shard, w); });
    deliverShardWork(shard, w);
}

void TreeDb::deliverShardWork(DeliveryShard& shard, ShardWork& w) {
    std::lock_guard deliver(shard.delivering);
    for (auto& [l, initial, seq] : w.restarts) {
        l->initial = std::move(initial);
        l->startSeq = seq;
        deliverInitial(l);
    }
    for (auto& l : w.initials) deliverInitial(l);
    // The listeners lie anywhere in memory: each is fetched a few turns before it is used.
    constexpr size_t kAhead = 8;
    for (auto& [e, list] : w.groups) {
        const size_t count = list->size();
        for (size_t at = 0; at < count; ++at) {
            if (at + kAhead < count) {
                const char* next = reinterpret_cast<const char*>((*list)[at + kAhead].get());
                __builtin_prefetch(next);
                __builtin_prefetch(next + 64);
            }
            auto& l = (*list)[at];
            if (!l->active || e->seq <= l->startSeq) continue;
            deliverInitial(l);
            l->fn(*e);
        }
    }
}

void TreeDb::handOver(std::vector<ShardWork> work, std::function<void()> tail, bool answerHere) {
    if (!shardThreads_) {
        for (size_t i = 0; i < work.size(); ++i)
            if (!work[i].empty()) runShardWork(*shards_[i], work[i]);
        work.clear();
        if (options_.aroundDelivery) return options_.aroundDelivery(tail);
        return tail();
    }
    std::vector<size_t> involved;
    for (size_t i = 0; i < work.size(); ++i)
        if (!work[i].empty()) involved.push_back(i);
    std::unique_lock dispatch(dispatchMutex_);
    const uint64_t ticket = nextTicket_++;
    if (involved.empty() && answerHere) {
        // Nothing for the shards: the answers go out from here, in their turn, without waking
        // a delivering thread for them.
        dispatch.unlock();
        return tailReady(ticket, std::move(tail));
    }
    // A batch nobody listens to still goes through one shard, which answers its writers.
    if (involved.empty()) involved.push_back(ticket % shards_.size());
    auto t = std::make_shared<BatchTail>(involved.size(), std::move(tail));
    for (size_t i : involved) {
        auto& shard = *shards_[i];
        {
            std::lock_guard lock(shard.mutex);
            shard.queue.push_back([this, &shard, w = std::move(work[i]), t, ticket]() mutable {
                runShardWork(shard, w);
                w = ShardWork{};  // freed here, not on the committing thread
                if (t->left.fetch_sub(1) == 1) tailReady(ticket, std::move(t->fn));
            });
        }
        shard.wake.notify_one();
    }
}

void TreeDb::tailReady(uint64_t ticket, std::function<void()> tail) {
    std::unique_lock lock(tailMutex_);
    readyTails_.emplace(ticket, std::move(tail));
    // Whoever runs tails runs every one whose turn has come, this one too when it is next.
    if (tailsRunning_) return;
    tailsRunning_ = true;
    while (!readyTails_.empty() && readyTails_.begin()->first == nextTail_) {
        auto fn = std::move(readyTails_.begin()->second);
        readyTails_.erase(readyTails_.begin());
        lock.unlock();
        // The writers' answers too go to the network threads in rounds.
        if (options_.aroundDelivery)
            options_.aroundDelivery(fn);
        else
            fn();
        fn = nullptr;
        lock.lock();
        ++nextTail_;
    }
    tailsRunning_ = false;
}

void TreeDb::delivererLoop(DeliveryShard& shard) {
    for (;;) {
        std::deque<std::function<void()>> jobs;
        {
            std::unique_lock lock(shard.mutex);
            shard.wake.wait(lock, [&] { return shard.stop || !shard.queue.empty(); });
            if (shard.queue.empty()) return;  // stopped and drained
            jobs.swap(shard.queue);
        }
        for (auto& job : jobs) job();
    }
}

void TreeDb::setCommitObserver(CommitObserver fn) {
    std::lock_guard observing(observerMutex_);
    observed_ = bool(fn);
    commitObserver_ = std::move(fn);
}

void TreeDb::deliverInitial(const std::shared_ptr<Listener>& l) {
    if (l->initialDone || !l->active) return;
    l->initialDone = true;
    if (l->resumed) {
        auto replay = std::move(l->replay);
        for (auto& e : replay) l->fn(e);
        return;
    }
    Event e{Event::Type::Put, Path(), std::move(l->initial), l->startSeq, 0};
    l->initial = nullptr;
    l->fn(e);
}

std::optional<Event> TreeDb::eventFor(const Path& at, const Committed& p) {
    for (auto& c : p.changes) {
        if (!c.path.isPrefixOf(at)) continue;
        // The write replaced the listened node or one of its ancestors.
        Path rel = c.path.relative(at);
        json::value now = valueAt(c.newValue, rel);
        if (now == valueAt(c.oldValue, rel)) return std::nullopt;
        return Event{Event::Type::Put, Path(), std::move(now), p.seq, 0};
    }
    std::vector<const Change*> below;
    for (auto& c : p.changes)
        if (at.isPrefixOf(c.path)) below.push_back(&c);
    if (below.empty()) return std::nullopt;
    if (p.kind != WriteRequest::Kind::Update)
        return Event{Event::Type::Put, at.relative(below[0]->path), below[0]->newValue, p.seq, 0};
    json::object data;
    Path eventPath;
    if (at.isPrefixOf(p.base)) {
        eventPath = at.relative(p.base);
        for (auto* c : below) data[p.base.relative(c->path).storageKey()] = c->newValue;
    } else {
        for (auto* c : below) data[at.relative(c->path).storageKey()] = c->newValue;
    }
    return Event{Event::Type::Patch, std::move(eventPath), std::move(data), p.seq, 0};
}

void TreeDb::eventsFor(const Committed& p, std::vector<ShardWork>& work) {
    if (p.changes.empty() || listeners_.empty()) return;
    // Each listener sits in the list of its own path: lists taken once, each listener is too.
    // One change finds each list once (its ancestors' and its own, then those below it).
    std::vector<PathListeners*> lists;
    std::unordered_set<const void*> taken;
    const bool several = p.changes.size() > 1;
    auto take = [&](PathListeners& list) {
        if (!several || taken.insert(&list).second) lists.push_back(&list);
    };
    for (auto& c : p.changes) {
        Path prefix;
        for (size_t i = 0;; ++i) {
            auto it = listeners_.find(prefix.storageKey());
            if (it != listeners_.end()) take(it->second);
            if (i == c.path.depth()) break;
            prefix = prefix.child(c.path.keys()[i]);
        }
        std::string key = c.path.storageKey();
        auto begin = key.empty() ? listeners_.upper_bound("") : listeners_.lower_bound(key + "/");
        auto end = key.empty() ? listeners_.end() : listeners_.lower_bound(key + "0");
        for (auto it = begin; it != end; ++it) take(it->second);
    }
    // The listeners of one path share one event; each shard takes its list of them as it is.
    for (auto* list : lists) {
        const Path* path = nullptr;
        for (auto& part : list->byShard)
            if (part && !part->empty()) path = &part->front()->path;
        if (!path) continue;
        auto e = eventFor(*path, p);
        if (!e) continue;
        e->shareId = nextShareId_++;
        auto shared = std::make_shared<const Event>(std::move(*e));
        for (size_t shard = 0; shard < list->byShard.size(); ++shard) {
            auto& part = list->byShard[shard];
            if (!part || part->empty()) continue;
            work[shard].groups.emplace_back(shared, part);
            list->lent[shard] = 1;
        }
    }
}

TreeDb::ReadResult TreeDb::read(const Path& path, size_t maxValues) const {
    std::lock_guard lock(mutex_);
    if (maxValues > 0 && tree_.valueCount(path, maxValues + 1) > maxValues)
        return {nullptr, applied_, true, failedCommits_};
    return {tree_.get(path), applied_, false, failedCommits_};
}

size_t TreeDb::childrenCount(const Path& path) const {
    std::lock_guard lock(mutex_);
    return tree_.childCount(path);
}

size_t TreeDb::valueCount(const Path& path, size_t limit) const {
    std::lock_guard lock(mutex_);
    return tree_.valueCount(path, limit);
}

int64_t TreeDb::ownerBytes(const std::string& owner) const {
    std::lock_guard lock(mutex_);
    auto it = ownerBytes_.find(owner);
    return it == ownerBytes_.end() ? 0 : it->second;
}

void TreeDb::afterCommit(uint64_t seq, uint64_t failedCommitsSeen, std::function<void(bool)> fn) {
    bool committed = false;
    {
        std::lock_guard lock(mutex_);
        committed = failedCommits_ == failedCommitsSeen;
        if (committed && seq > committed_) {
            commitWaiters_.emplace(seq, std::move(fn));
            return;
        }
    }
    fn(committed);
}

TreeDb::ListenerId TreeDb::listen(const Path& path, std::function<void(const Event&)> fn) {
    return listenFrom(path, std::move(fn), std::nullopt, nullptr);
}

TreeDb::ListenerId TreeDb::listen(const Path& path, std::function<void(const Event&)> fn,
                                  uint64_t lastSeq, bool* resumed) {
    return listenFrom(path, std::move(fn), lastSeq, resumed);
}

TreeDb::ListenerId TreeDb::listenFrom(const Path& path, std::function<void(const Event&)> fn,
                                      std::optional<uint64_t> lastSeq, bool* resumed) {
    auto l = std::make_shared<Listener>();
    l->path = path;
    l->fn = std::move(fn);
    bool now = false;
    {
        std::lock_guard lock(mutex_);
        l->id = nextListener_++;
        l->shard = l->id % shards_.size();
        // Resumable when every committed write after lastSeq is still in the history.
        uint64_t firstKept = history_.empty() ? committed_ + 1 : history_.front()->seq;
        if (lastSeq && *lastSeq <= committed_ && *lastSeq + 1 >= firstKept &&
            committed_ - *lastSeq <= options_.maxResumeWrites) {
            l->resumed = true;
            l->startSeq = committed_;
            for (auto& h : history_) {
                if (h->seq <= *lastSeq) continue;
                if (auto e = eventFor(path, *h)) l->replay.push_back(std::move(*e));
            }
        } else {
            l->startSeq = applied_;
            l->initial = tree_.get(path);
        }
        if (resumed) *resumed = l->resumed;
        auto& list = writableList(listeners_[path.storageKey()], l->shard);
        l->slot = list.size();
        list.push_back(l);
        listenerById_[l->id] = l;
        now = committed_ >= l->startSeq;
        if (!now) awaitingInitial_.push_back(l);
    }
    if (now) {
        std::lock_guard deliver(shardOf(*l).delivering);
        deliverInitial(l);
    }
    return l->id;
}

void TreeDb::unlisten(ListenerId id) {
    std::shared_ptr<Listener> l;
    {
        std::lock_guard lock(mutex_);
        auto it = listenerById_.find(id);
        if (it == listenerById_.end()) return;
        l = it->second;
        listenerById_.erase(it);
        // Out of its path's list in constant time: the last one takes its place.
        auto at = listeners_.find(l->path.storageKey());
        auto& list = writableList(at->second, l->shard);
        if (l->slot + 1 < list.size()) {
            list[l->slot] = std::move(list.back());
            list[l->slot]->slot = l->slot;
        }
        list.pop_back();
        if (list.empty()) at->second.byShard[l->shard].reset();
        if (std::none_of(at->second.byShard.begin(), at->second.byShard.end(),
                         [](const auto& part) { return bool(part); }))
            listeners_.erase(at);
        std::erase(awaitingInitial_, l);
    }
    std::lock_guard deliver(shardOf(*l).delivering);
    l->active = false;
}

TreeDb::Stats TreeDb::stats() const {
    std::lock_guard lock(mutex_);
    return {applied_,
            committed_,
            commits_,
            listenerById_.size(),
            failedCommits_,
            idempotency_.size(),
            storedBytes_,
            flushes_.load(),
            storeMicros_.load(),
            flushMicros_.load(),
            flushedWrites_.load(),
            waitMicros_.load(),
            gatherMicros_.load(),
            logPages_.load()};
}

}  // namespace treedb
