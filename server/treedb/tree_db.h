#pragma once
// treedb: one JSON tree addressed by slash paths, held in memory and stored in
// SQLite (one row per leaf, WAL, synchronous=FULL).
//
// Writes are validated, applied to the in-memory tree and numbered in one step;
// then they are committed to disk. With group commit a background committer takes
// every write queued since its last commit into one transaction, so many writers
// share one disk flush; a second thread flushes the log to disk while the committer
// already writes the next transaction; after a flush the next one waits briefly for the writers
// it answered to come back, so writers that take turns share flushes. Only after the commit is on
// disk do writers hear "done" and listeners hear about the change, so nobody is told about a value
// that a crash could still lose. A failed commit undoes the uncommitted writes in memory and
// reports them failed.
//
// Listeners get the current value once right after registration (null when absent),
// then one event per committed write that changes the value at, above or below their
// path, in commit order. Callbacks run on a delivering thread with group commit (so a
// write fanned out to many listeners never holds up the next commit), on the writer's thread
// without; they must not call back into the TreeDb; post the work elsewhere. With several
// delivering threads each listener belongs to one of them (by its id), so its events still
// come one at a time and in commit order, while a write's many listeners are served in
// parallel. Writers hear "done" after the write's listeners have had their events (a commit that
// no listener hears of is answered by the flusher itself when it has nothing else to do). A failed
// flush of the log to disk stops the process: what the disk holds is then unknown, and a restart
// reads back what it does hold.
#include <atomic>
#include <boost/json.hpp>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "server/treedb/compact_tree.h"
#include "server/treedb/path.h"
#include "server/treedb/value_tree.h"

struct sqlite3;
struct sqlite3_stmt;

namespace treedb {

class WriteView;

struct WriteRequest {
    enum class Kind { Set, Update, Remove };
    Kind kind = Kind::Set;
    Path path;
    json::value value;           // Set: the new value (null deletes)
    json::object keys;           // Update: relative path -> new value (null deletes)
    std::string idempotencyKey;  // a write whose key was seen before is not applied again
    // What the request was, as bytes that are equal exactly when two requests are the same
    // write (a digest); a known key sent with a different one is refused as a Conflict.
    std::string requestDigest;
    // What a replay answers when the request alone does not tell (a pushed child's new name).
    std::string answer;
    // Checks the write against the tree as it will be; an error text refuses it (BadRequest).
    std::function<std::optional<std::string>(const WriteView&)> validate;
    // Update: the keys as prepareUpdate() made them of `keys`, when the caller has them already
    // (`keys` is then not read). Set: true when `value` is already in normal form.
    std::optional<std::vector<UpdateEntry>> entries;
    bool valueNormalized = false;

    static WriteRequest set(Path p, json::value v) {
        WriteRequest r;
        r.kind = Kind::Set;
        r.path = std::move(p);
        r.value = std::move(v);
        return r;
    }
    static WriteRequest update(Path p, json::object k) {
        WriteRequest r;
        r.kind = Kind::Update;
        r.path = std::move(p);
        r.keys = std::move(k);
        return r;
    }
    static WriteRequest remove(Path p) {
        WriteRequest r;
        r.kind = Kind::Remove;
        r.path = std::move(p);
        return r;
    }
};

// OverBudget: the write would take one owner's data past Options::ownerBudgetBytes;
// Full: it would take the whole tree past Options::totalBudgetBytes.
enum class WriteError { None, BadRequest, Storage, Closed, Conflict, OverBudget, Full };

struct WriteOutcome {
    WriteError error = WriteError::None;
    std::string message;
    uint64_t seq = 0;       // the write's number (of the first application for a replay)
    bool replayed = false;  // the idempotency key was known: nothing new was applied
    std::string answer;     // a replay: the first application's WriteRequest::answer
    bool ok() const { return error == WriteError::None; }
};

// The tree before and after a write being checked (see WriteRequest::validate).
class WriteView {
  public:
    // The value at path once the write is applied (nullptr when absent); valid as long as the
    // view.
    virtual const json::value* after(const Path& path) const = 0;
    // Whether a value is at path once the write is applied (cheaper than after()).
    virtual bool existsAfter(const Path& path) const = 0;
    // The value at path before the write (null when absent).
    virtual json::value before(const Path& path) const = 0;
    // The paths the write replaces (each with everything below it), in key order.
    virtual const std::vector<Path>& changed() const = 0;
    virtual ~WriteView() = default;
};

// A change as one listener sees it; paths are relative to the listened path.
struct Event {
    enum class Type { Put, Patch };
    Type type = Type::Put;
    Path path;
    json::value data;  // Put: the new value at path (null = gone); Patch: relative key -> value
    uint64_t seq = 0;
    // Nonzero when this one event object goes to every listener of a path: events with the
    // same number are the same event, so what a listener derives from it can be shared.
    // 0 for an event made for one listener alone (its first value, a replay after a gap).
    uint64_t shareId = 0;
};

// Applies an event to a copy of the listened value (what a client-side view does).
void applyEvent(json::value& view, const Event& e);

class TreeDb {
  public:
    struct Options {
        std::string file;          // "" keeps everything in memory only
        bool groupCommit = false;  // background committer; otherwise each write commits inline
        bool durable = true;       // false: commits may be lost in a power cut (caches)
        size_t maxBatch = 8192;
        // Idempotency keys are kept on disk this long; the most recent ones also in memory.
        int64_t idempotencyTtlSeconds = 7 * 24 * 3600;
        size_t idempotencyMemoryKeys = 100'000;
        // Committed writes kept for listeners that resume after a gap (see listen).
        size_t historyWrites = 20'000;
        size_t historyBytes = 64u << 20;
        // A listener further behind than this many writes starts afresh instead of replaying
        // them: the replay is worked out under the tree's lock, which everyone waits for.
        uint64_t maxResumeWrites = 2000;
        // The log of committed pages is copied into the database file beside the commits and
        // cut back to this size once copied.
        int64_t walLimitBytes = 32 << 20;
        // Tests only: called inside each commit before it ends; an error text makes that commit
        // fail as a full or failing disk would.
        std::function<std::optional<std::string>()> faultInjector;
        // Tests only: called inside each application of the journal to the tables before it
        // ends; an error text makes it fail as a disk short of room would.
        std::function<std::optional<std::string>()> applyFaultInjector;
        // Writes in the journal but not yet in the tables are held in memory as well. While the
        // journal cannot be applied (a disk short of room), it holds at most this many bytes:
        // past them new writes are refused, as on a full disk, until an application succeeds.
        size_t journalLimitBytes = 16u << 20;
        // Tests only: called by the flusher before each flush of the log (group commit on a file).
        std::function<void()> beforeFlush;
        // Group commit on a durable file: once a flush of the log is done, the next one waits
        // for the writers it just answered to come back with their next writes (as many writes
        // as it carried), at most this share of the last flush's time and at most
        // gatherMaxMicros, so writers that take turns share one flush instead of each group
        // waiting for its own. 0 flushes as soon as a transaction is written.
        double gatherShare = 0.5;
        int64_t gatherMaxMicros = 2000;
        // While a flush runs, the writes queued meanwhile are written in transactions of this
        // many (the rest when it ends), so the next flush finds most of them already written.
        size_t storeChunk = 16;
        // Pages the database file may grow to (0: no limit); past it writes fail as on a full
        // disk.
        int64_t maxPages = 0;
        // Budgets of stored data, in bytes of the stored rows (each value's path and JSON text):
        // per owner, the second key of a path (Users/<uid>, Settings/<uid>, ... all count for
        // <uid>), and in all. A write that would take either past its budget is refused and
        // changes nothing; one that shrinks what is stored is always taken. 0: no budget.
        int64_t ownerBudgetBytes = 0;
        int64_t totalBudgetBytes = 0;
        // Group commit: threads that run listeners' callbacks, each for its share of the
        // listeners. 0: half the cores the process may use, at least 1 and at most 4.
        int deliveryThreads = 0;
        // When set, each delivering thread runs its part of a commit's callbacks inside it
        // (round() calls them), and so do the writers' and waiters' callbacks of a commit: e.g.
        // to gather what the callbacks send and answer and hand it on at once.
        std::function<void(const std::function<void()>& round)> aroundDelivery;
    };
    struct ReadResult {
        json::value value;           // null when absent
        uint64_t seq = 0;            // the last write reflected in value
        bool tooLarge = false;       // more values than the read allowed: value is null
        uint64_t failedCommits = 0;  // commits failed before the read (see afterCommit)
    };
    struct Stats {
        uint64_t appliedSeq = 0, committedSeq = 0, commits = 0, listeners = 0, failedCommits = 0;
        size_t idempotencyKeys = 0;
        int64_t storedBytes = 0;  // what the budgets count, in all
        uint64_t flushes = 0;     // flushes of the log to disk by the flusher (group commit)
        // Where a commit's time goes: writing transactions into the log, and flushing the log
        // to disk (group commit on a file), in microseconds; writes that the flushes carried.
        uint64_t storeMicros = 0, flushMicros = 0, flushedWrites = 0;
        uint64_t waitMicros = 0;  // from write() to the end of the flush, summed over writes
        // Time flushes were held back for writers on their way (see Options::gatherShare).
        uint64_t gatherMicros = 0;
        uint64_t logPages = 0;  // pages the commits wrote into the log (group commit on a file)
    };
    using ListenerId = uint64_t;
    using Done = std::function<void(const WriteOutcome&)>;

    // Opens (or creates) the database; nullptr with *error when the file cannot be used.
    static std::unique_ptr<TreeDb> open(const Options& options, std::string* error);
    ~TreeDb();
    TreeDb(const TreeDb&) = delete;
    TreeDb& operator=(const TreeDb&) = delete;

    // Validates and applies the write; `done` runs once it is on disk, or at once when refused.
    void write(WriteRequest request, Done done);
    // write() that waits for the outcome.
    WriteOutcome writeAndWait(WriteRequest request);

    // The value at path as applied so far (possibly not yet on disk; see afterCommit).
    // With maxValues > 0, a value of more scalars than that is not copied (tooLarge): the copy
    // is made under the tree's lock, which every writer waits for.
    ReadResult read(const Path& path, size_t maxValues = 0) const;
    size_t childrenCount(const Path& path) const;
    // Scalars stored under path, counting no further than `limit`.
    size_t valueCount(const Path& path, size_t limit) const;
    // Bytes the budget counts for an owner (the second key of their paths).
    int64_t ownerBytes(const std::string& owner) const;
    // Runs fn(true) once write `seq` is on disk (at once when it already is), or fn(false)
    // when the commit that held it failed (a value read at `seq` was then never stored).
    // `failedCommitsSeen` is the read's ReadResult::failedCommits: when a commit failed since
    // that read, its numbers went to later writes, so `seq` may no longer name what was read
    // and fn(false) runs at once.
    void afterCommit(uint64_t seq, uint64_t failedCommitsSeen,
                     std::function<void(bool committed)> fn);
    // Copies the committed log into the database file now and cuts the log back.
    void checkpointNow();

    ListenerId listen(const Path& path, std::function<void(const Event&)> fn);
    // Resumes a listener that had seen every write up to `lastSeq`: when the writes after it
    // are still known, fn gets only the events it missed (no initial value) and *resumed
    // is set; otherwise it starts afresh with the current value.
    ListenerId listen(const Path& path, std::function<void(const Event&)> fn, uint64_t lastSeq,
                      bool* resumed);
    // After this returns the listener's callback is not running and will not run again.
    void unlisten(ListenerId id);

    // fn(seq, changed) runs after each successful commit, where listeners' callbacks run (one
    // observer), with the paths the commit's writes replaced (each with everything below it).
    // Once this returns, the observer it replaced is not running and will not run again.
    using CommitObserver = std::function<void(uint64_t seq, const std::vector<Path>& changed)>;
    void setCommitObserver(CommitObserver fn);

    // A secret number, fixed for the database's life, that write numbers shown to callers add,
    // so they do not tell how many writes the database has taken.
    uint64_t publicSeqOffset() const { return publicSeqOffset_; }

    // Commits everything queued and stops the committer; later writes fail as Closed.
    void close();
    Stats stats() const;
    // Threads that run listeners' callbacks (1 without group commit: the writers' own).
    int deliveryThreads() const { return static_cast<int>(shards_.size()); }

  private:
    struct Change;
    struct RowOp;
    struct Pending;
    struct Listener;
    struct KnownKey {
        uint64_t seq = 0;
        std::string digest, answer;
    };
    // Idempotency keys in memory carry their hash, worked out before the tree's lock is taken,
    // and are found by their text, or by the write they belong to (its number is unique) when
    // memory lets go of the oldest.
    struct KeyText {
        std::string_view text;
        size_t hash = 0;
    };
    struct KeyOfWrite {
        size_t hash = 0;
        uint64_t seq = 0;
    };
    struct StoredKey {
        std::string text;
        size_t hash = 0;
        KnownKey known;
    };
    struct KeyHash {
        using is_transparent = void;
        size_t operator()(const StoredKey& k) const { return k.hash; }
        size_t operator()(const KeyText& k) const { return k.hash; }
        size_t operator()(const KeyOfWrite& k) const { return k.hash; }
    };
    struct KeyEqual {
        using is_transparent = void;
        bool operator()(const StoredKey& a, const StoredKey& b) const { return a.text == b.text; }
        bool operator()(const KeyText& a, const StoredKey& b) const { return a.text == b.text; }
        bool operator()(const StoredKey& a, const KeyText& b) const { return a.text == b.text; }
        bool operator()(const KeyOfWrite& a, const StoredKey& b) const {
            return a.seq == b.known.seq;
        }
        bool operator()(const StoredKey& a, const KeyOfWrite& b) const {
            return a.known.seq == b.seq;
        }
    };
    static size_t hashKey(std::string_view key) { return std::hash<std::string_view>{}(key); }

    explicit TreeDb(Options options);
    bool openStorage(std::string* error);
    // Reads one number of the meta table (left as it is when absent); false when the read fails.
    bool readMeta(const char* name, int64_t* value, std::string* error);
    bool loadTree(std::string* error);
    void committerLoop();
    void commitBatch(std::vector<Pending>& batch);
    void failBatch(std::vector<Pending>& batch, const std::string& error);
    // What a commit leaves to be freed: batches answered and history entries let go of. The
    // flusher frees it while it would wait anyway, not between a flush and the next.
    struct Spent;
    // answerHere: a batch none of whose listeners have anything to hear is answered on the
    // calling thread (in commit order) rather than by a delivering thread.
    // flushEnd: the end of the flush that carried the batch, for the committer's gathering (see
    // endFlush), told under the same hold of the tree's lock.
    struct FlushEnd {
        uint64_t carried = 0;
        std::chrono::steady_clock::time_point gatherUntil;
        bool told = false;
    };
    void finishBatch(std::vector<Pending>& batch, Spent* spent = nullptr, bool answerHere = false,
                     const FlushEnd* flushEnd = nullptr);
    // Under mutex_: a flush has ended; the committer gathers for the next one.
    void endFlush(const FlushEnd& end);
    // What finishBatch needs that the commit's flush need not wait for: made by the committer.
    void readyForFinish(std::vector<Pending>& batch);
    // Group commit on a durable file: transactions are written without a flush, and the
    // flusher thread flushes the log (one fdatasync for every transaction written since its
    // last) before their writers hear of them.
    bool pipelined_ = false;
    int walFd_ = -1;
    std::mutex flushMutex_;
    std::condition_variable flushWake_, flushIdle_;
    std::vector<std::vector<Pending>> flushQueue_;
    bool flushBusy_ = false, flushStop_ = false;
    std::atomic<uint64_t> flushes_{0}, flushMicros_{0}, flushedWrites_{0}, storeMicros_{0},
        waitMicros_{0}, gatherMicros_{0}, logPages_{0};
    int lastLogFrames_ = 0;  // the log's length in pages after the last commit (the committer's)
    static int onLogWritten(void* self, sqlite3* db, const char* name, int frames);
    // The gathering before a flush. Under mutex_: writes queued so far (arrivals_), and what the
    // committer waits for after a flush: `gatherTarget_` more arrivals than at its end, until
    // `gatherUntil_`. flushing_ (whether a flush runs) is set by the flusher without mutex_ as
    // it starts one and under it as the flush ends. write() wakes the committer once arrivals_
    // reaches committerWakeAt_. Under flushMutex_: flushGateOpen_, set by the committer when
    // it has written what it gathered, lets the flusher start before gatherUntil_.
    uint64_t arrivals_ = 0, committerWakeAt_ = 0, arrivalsAtFlushEnd_ = 0, gatherTarget_ = 0;
    std::atomic<bool> flushing_{false};
    std::chrono::steady_clock::time_point gatherUntil_{};
    bool flushGateOpen_ = true;
    std::chrono::steady_clock::time_point flushGateUntil_{};
    // Waits (under mutex_) until the queue is worth writing: see Options::storeChunk and
    // Options::gatherShare.
    void gatherWrites(std::unique_lock<std::mutex>& lock);
    std::thread flusher_;
    void flusherLoop();
    void waitForFlusher();
    bool storeBatch(std::vector<Pending>& batch, std::string* error);
    // A transaction stores its writes as one journal row (rows and keys in order); what the
    // journal holds is applied to the rows and keys tables later, each row and key once however
    // often it was written meanwhile (the hot rows of a busy server are rewritten in every
    // transaction), in a transaction of its own that also deletes the journal rows it applied.
    // Opening a file applies what a stop left in the journal. Under commitMutex_.
    struct Journal;
    std::unique_ptr<Journal> journal_;
    sqlite3_stmt* putJournalStmt_ = nullptr;
    sqlite3_stmt* updateJournalStmt_ = nullptr;
    size_t slotBytes_ = 4000;  // a journal slot's row: one fills a page of the file
    void journalBatch(std::vector<Pending>& batch);
    bool applyJournal(std::string* error);
    // Applies what a stop left in the journal; when the disk cannot take it now (full), hands
    // the journal's rows back in `unapplied` for overlayJournal.
    bool replayJournal(std::vector<std::pair<int64_t, std::string>>* unapplied, std::string* error);
    // Puts journal rows the tables do not hold yet into memory (tree, keys, budgets) and into
    // journal_, to be applied with the next transactions.
    bool overlayJournal(std::vector<std::pair<int64_t, std::string>>& unapplied,
                        std::string* error);
    // Keys of writes up to this number are in the keys table (memory may let go of them).
    uint64_t keysStoredSeq_ = 0;  // under mutex_
    void undo(std::vector<Pending>& batch);
    void undoChange(const Change& c);
    // With group commit, what listeners hear runs on the delivering threads (each listener on
    // the shard its id picks, in commit order); then what writers and readers waiting for the
    // commit hear (the batch's tail), once every shard with a part of the batch is through,
    // batches' tails one at a time in commit order. Without group commit all of it runs at once.
    struct DeliveryShard;
    struct ShardWork;
    struct BatchTail;
    std::vector<std::unique_ptr<DeliveryShard>> shards_;
    bool shardThreads_ = false;  // the shards have threads (group commit)
    std::mutex dispatchMutex_;   // batches enter the shards' queues in one order
    uint64_t nextTicket_ = 0;    // under dispatchMutex_
    std::mutex tailMutex_;
    std::map<uint64_t, std::function<void()>> readyTails_;  // parked until their turn
    uint64_t nextTail_ = 0;
    bool tailsRunning_ = false;
    DeliveryShard& shardOf(const Listener& l);
    void handOver(std::vector<ShardWork> work, std::function<void()> tail, bool answerHere = false);
    void runShardWork(DeliveryShard& shard, ShardWork& work);
    void deliverShardWork(DeliveryShard& shard, ShardWork& work);
    void tailReady(uint64_t ticket, std::function<void()> tail);
    void delivererLoop(DeliveryShard& shard);
    // A write worked out as far as it can be without the tree: its changes in normal form
    // and the rows they store (done before the tree's lock is taken).
    struct Prepared;
    bool prepareOutside(WriteRequest& request, Prepared& out, std::string* error) const;
    // Applies the prepared changes to the tree (under mutex_).
    void apply(Prepared& prepared, Pending& out);
    struct Committed;
    static std::shared_ptr<Committed> historyEntry(const Pending& p);
    // Adds the events of committed write p to the shards' work, listener by listener.
    void eventsFor(const Committed& p, std::vector<ShardWork>& work);
    static std::optional<Event> eventFor(const Path& at, const Committed& p);
    ListenerId listenFrom(const Path& path, std::function<void(const Event&)> fn,
                          std::optional<uint64_t> lastSeq, bool* resumed);
    void deliverInitial(const std::shared_ptr<Listener>& l);
    void pruneIdempotency(int64_t now);
    // The key as memory or the disk knows it; may let go of the lock while it looks on disk.
    // What the disk said of a key before the lock was taken, and how many keys memory had let
    // go of when it was asked (see knownKey).
    struct DiskAnswer {
        uint64_t evictions = 0;
        std::optional<KnownKey> known;
    };
    std::optional<KnownKey> knownKey(KeyText key, std::unique_lock<std::mutex>& lock,
                                     const DiskAnswer* asked = nullptr);
    std::optional<KnownKey> keyOnDisk(const std::string& key);
    // Whether keys were let go of from memory that the disk still holds (else a key memory
    // does not know is not known at all), and how often one was (see knownKey).
    // Both change under mutex_ and are read without it by write(), which asks the disk before
    // it takes the lock.
    std::atomic<bool> keysOnlyOnDisk_{false};
    std::atomic<uint64_t> keyEvictions_{0};
    bool validate(WriteRequest& request, Pending& p, std::string* error);

    Options options_;
    sqlite3* db_ = nullptr;
    static constexpr size_t kPutsAtOnce = 16, kKeysAtOnce = 8;
    sqlite3_stmt* putManyStmt_ = nullptr;      // kPutsAtOnce rows
    sqlite3_stmt* putKeysManyStmt_ = nullptr;  // kKeysAtOnce keys
    sqlite3_stmt* putStmt_ = nullptr;
    sqlite3_stmt* deleteNodeStmt_ = nullptr;
    sqlite3_stmt* deleteSubtreeStmt_ = nullptr;
    sqlite3_stmt* putKeyStmt_ = nullptr;
    sqlite3_stmt* putSeqStmt_ = nullptr;
    sqlite3_stmt* beginStmt_ = nullptr;
    sqlite3_stmt* commitStmt_ = nullptr;
    // A second, read-only connection finds keys older than those kept in memory.
    std::mutex readerMutex_;
    sqlite3* reader_ = nullptr;
    sqlite3_stmt* findKeyStmt_ = nullptr;
    int64_t lastDiskPrune_ = 0;

    mutable std::mutex mutex_;  // tree, numbers, queue, listeners, keys
    std::condition_variable wake_;
    CompactTree tree_;
    // What the budgets count (only kept when a budget is set).
    bool accounting_ = false;
    std::unordered_map<std::string, int64_t> ownerBytes_;
    int64_t storedBytes_ = 0;
    bool withinBudget(const Pending& p, WriteOutcome* refusal) const;
    void account(const Pending& p, int sign);
    uint64_t applied_ = 0;
    uint64_t committed_ = 0;
    uint64_t commits_ = 0;
    uint64_t failedCommits_ = 0;
    uint64_t publicSeqOffset_ = 0;
    bool closed_ = false;
    std::vector<Pending> queue_;
    std::deque<std::shared_ptr<const Committed>> history_;
    size_t historyBytes_ = 0;
    std::mutex observerMutex_;  // held while the observer runs
    CommitObserver commitObserver_;
    std::atomic<bool> observed_{false};  // an observer is set: commits keep their changed paths
    std::multimap<uint64_t, std::function<void(bool)>> commitWaiters_;
    std::unordered_set<StoredKey, KeyHash, KeyEqual> idempotency_;
    // The keys (by their write) in the order they came: memory lets go of the oldest first.
    std::deque<KeyOfWrite> idempotencyAge_;
    // The listeners of each path (by storage key), a list for each delivery shard.
    using ListenerList = std::vector<std::shared_ptr<Listener>>;
    struct PathListeners {
        std::vector<std::shared_ptr<ListenerList>> byShard;  // null where the shard has none
        // Whether a commit took the shard's list for its deliveries since it last changed: it is
        // then copied before it changes again (the deliveries read it without the lock).
        std::vector<char> lent;
    };
    std::map<std::string, PathListeners> listeners_;
    // The shard's list of the path, made or copied so that no delivery under way sees it change.
    ListenerList& writableList(PathListeners& listeners, size_t shard);
    std::unordered_map<ListenerId, std::shared_ptr<Listener>> listenerById_;
    std::vector<std::shared_ptr<Listener>> awaitingInitial_;  // registered while a commit was due
    ListenerId nextListener_ = 1;
    uint64_t nextShareId_ = 1;  // numbers the events listeners share (under mutex_)

    std::mutex commitMutex_;  // one commit at a time (inline mode)
    std::thread committer_;
    // Checkpoints (copying the log into the database file) run beside the commits, not in them.
    void checkpointerLoop();
    sqlite3* checkpointDb_ = nullptr;
    std::mutex checkpointRun_;  // one checkpoint at a time: a second one would just fail busy
    std::thread checkpointer_;
    std::condition_variable checkpointWake_;
    size_t uncheckpointedCommits_ = 0;
};

}  // namespace treedb
