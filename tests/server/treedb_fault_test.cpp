// The tree database when the disk fails: nobody hears of a write that was not stored, replays
// share the fate of the first attempt, a full disk refuses writes cleanly, and the log of a
// long-running database stays bounded.
#include <gtest/gtest.h>
#include <sys/mount.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <future>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "server/treedb/tree_db.h"

namespace {
using namespace treedb;
namespace fs = std::filesystem;

json::value J(std::string_view text) { return json::parse(text); }
Path P(std::string_view text) { return *Path::parse(text); }

struct TempFolder {
    fs::path dir;
    TempFolder() {
        static int n = 0;
        dir = fs::temp_directory_path() /
              ("treedb-fault-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::create_directories(dir);
    }
    ~TempFolder() { fs::remove_all(dir); }
    std::string file(const char* name) const { return (dir / name).string(); }
};

// Holds the next commit inside its transaction (or the next flush) until released, then lets
// it succeed or fail.
class CommitGate {
  public:
    std::function<std::optional<std::string>()> injector() {
        return [this]() -> std::optional<std::string> {
            if (holdIfArmed()) return std::string("disk I/O error (injected)");
            return std::nullopt;
        };
    }
    // For the flush's hook, which cannot fail.
    std::function<void()> flushHook() {
        return [this] { holdIfArmed(); };
    }
    void arm() {
        std::lock_guard lock(m_);
        armed_ = true;
        released_ = held_ = false;
    }
    void waitUntilHeld() {
        std::unique_lock lock(m_);
        cv_.wait(lock, [&] { return held_; });
    }
    void release(bool fail) {
        std::lock_guard lock(m_);
        fail_ = fail;
        released_ = true;
        cv_.notify_all();
    }

  private:
    // Holds an armed call until released; true when it is to fail.
    bool holdIfArmed() {
        std::unique_lock lock(m_);
        if (!armed_) return false;
        held_ = true;
        cv_.notify_all();
        cv_.wait(lock, [&] { return released_; });
        armed_ = false;
        return fail_;
    }
    std::mutex m_;
    std::condition_variable cv_;
    bool armed_ = false, held_ = false, released_ = false, fail_ = false;
};

WriteRequest keyed(const char* key, int spins, const char* digest) {
    auto r = WriteRequest::update(P("Users/u"), json::object{{"spins", spins}});
    r.idempotencyKey = key;
    r.requestDigest = digest;
    return r;
}

struct EventLog {
    std::mutex m;
    std::vector<Event> events;
    std::function<void(const Event&)> fn() {
        return [this](const Event& e) {
            std::lock_guard lock(m);
            events.push_back(e);
        };
    }
    std::vector<Event> snapshot() {
        std::lock_guard lock(m);
        return events;
    }
};

// A read taken while a commit is under way asks only afterwards whether what it read is on
// disk: by then the failed commit's number may name a later, stored write.
TEST(TreeDbCommitFailure, AReadOfARefusedWriteIsNotConfirmedByTheWriteThatTookItsNumber) {
    TempFolder tmp;
    CommitGate gate;
    TreeDb::Options options;
    options.file = tmp.file("tree.db");
    options.groupCommit = true;
    options.faultInjector = gate.injector();
    std::string error;
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(db->writeAndWait(WriteRequest::set(P("Users/u/spins"), 2)).ok());

    gate.arm();
    std::promise<WriteOutcome> refused;
    db->write(WriteRequest::set(P("Users/u/spins"), 7),
              [&](const WriteOutcome& o) { refused.set_value(o); });
    gate.waitUntilHeld();
    auto seen = db->read(P("Users/u/spins"));
    EXPECT_EQ(seen.value, J("7"));
    gate.release(/*fail=*/true);
    EXPECT_EQ(refused.get_future().get().error, WriteError::Storage);
    auto next = db->writeAndWait(WriteRequest::set(P("Users/t/spins"), 9));
    ASSERT_TRUE(next.ok());
    ASSERT_EQ(next.seq, seen.seq);  // the refused write's number went to this one

    std::promise<bool> confirmed;
    db->afterCommit(seen.seq, seen.failedCommits, [&](bool ok) { confirmed.set_value(ok); });
    EXPECT_FALSE(confirmed.get_future().get()) << "the refused 7 was confirmed as stored";
    EXPECT_EQ(db->read(P("Users/u/spins")).value, J("2"));
}

TEST(TreeDbCommitFailure, NoReplayReaderOrListenerHearsOfAWriteThatWasNotStored) {
    TempFolder tmp;
    CommitGate gate;
    TreeDb::Options options;
    options.file = tmp.file("tree.db");
    options.groupCommit = true;
    options.faultInjector = gate.injector();
    std::string error;
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;
    ASSERT_TRUE(db->writeAndWait(keyed("k0", 2, "d0")).ok());

    gate.arm();
    std::promise<WriteOutcome> first, replay;
    db->write(keyed("k1", 7, "d1"), [&](const WriteOutcome& o) { first.set_value(o); });
    gate.waitUntilHeld();  // the first attempt is inside its commit
    db->write(keyed("k1", 7, "d1"), [&](const WriteOutcome& o) { replay.set_value(o); });
    std::promise<std::pair<bool, json::value>> read;
    auto seen = db->read(P("Users/u/spins"));
    EXPECT_EQ(seen.value, J("7"));  // applied in memory, not yet answerable
    db->afterCommit(seen.seq, seen.failedCommits, [&, v = seen.value](bool committed) {
        read.set_value({committed, v});
    });
    EventLog listener;
    db->listen(P("Users/u/spins"), listener.fn());
    EXPECT_TRUE(listener.snapshot().empty());  // its first value waits for the commit

    gate.release(/*fail=*/true);
    EXPECT_EQ(first.get_future().get().error, WriteError::Storage);
    EXPECT_EQ(replay.get_future().get().error, WriteError::Storage);
    EXPECT_FALSE(read.get_future().get().first);
    auto events = listener.snapshot();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].data, J("2"));  // what is stored, never the refused 7
    EXPECT_EQ(db->read(P("Users/u/spins")).value, J("2"));

    // The key was not used up: the next retry is applied and heard of normally.
    auto retry = db->writeAndWait(keyed("k1", 7, "d1"));
    EXPECT_TRUE(retry.ok());
    EXPECT_FALSE(retry.replayed);
    events = listener.snapshot();
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].data, J("7"));
    db.reset();
    options.faultInjector = nullptr;
    auto reopened = TreeDb::open(options, &error);
    ASSERT_TRUE(reopened) << error;
    EXPECT_EQ(reopened->read(P("Users/u/spins")).value, J("7"));
}

// Nobody heard of a refused write, so its number goes to the next stored write, as it does
// after a restart: a number a listener or a stream holds always names a stored write.
TEST(TreeDbCommitFailure, ARefusedWritesNumberGoesToTheNextStoredWriteAsAfterARestart) {
    TempFolder tmp;
    std::atomic<bool> failNext{false};
    TreeDb::Options options;
    options.file = tmp.file("tree.db");
    options.historyWrites = 100;
    options.faultInjector = [&]() -> std::optional<std::string> {
        if (failNext.exchange(false)) return std::string("disk I/O error (injected)");
        return std::nullopt;
    };
    std::string error;
    uint64_t seen = 0;
    {
        auto db = TreeDb::open(options, &error);
        ASSERT_TRUE(db) << error;
        auto stored = db->writeAndWait(WriteRequest::set(P("x/a"), 1));
        ASSERT_TRUE(stored.ok());
        failNext = true;
        ASSERT_EQ(db->writeAndWait(WriteRequest::set(P("x/b"), 2)).error, WriteError::Storage);
        EventLog first;
        db->listen(P("x"), first.fn());
        auto events = first.snapshot();
        ASSERT_EQ(events.size(), 1u);
        EXPECT_EQ(events[0].data, J(R"({"a":1})"));
        EXPECT_EQ(events[0].seq, stored.seq) << "the value is the last stored write's";
        seen = events[0].seq;
    }
    options.faultInjector = nullptr;
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;
    auto next = db->writeAndWait(WriteRequest::set(P("x/c"), 3));
    ASSERT_TRUE(next.ok());
    EventLog resumedLog;
    bool resumed = false;
    db->listen(P("x"), resumedLog.fn(), seen, &resumed);
    auto events = resumedLog.snapshot();
    ASSERT_EQ(events.size(), 1u) << "resumed from " << seen << " and missed write " << next.seq;
    if (resumed) {
        EXPECT_EQ(events[0].path.str(), "/c");
        EXPECT_EQ(events[0].data, J("3"));
    } else {
        EXPECT_EQ(events[0].data, J(R"({"a":1,"c":3})"));
    }
}

TEST(TreeDbIdempotency, AKeyReusedForAnotherRequestIsRefusedAndAReplayAnswersAsTheFirst) {
    TempFolder tmp;
    TreeDb::Options options;
    options.file = tmp.file("keys.db");
    options.idempotencyMemoryKeys = 1;  // the first key is looked up on disk below
    std::string error;
    {
        auto db = TreeDb::open(options, &error);
        ASSERT_TRUE(db) << error;
        auto pushed = WriteRequest::set(P("Log/-Nabc"), J(R"("Login")"));
        pushed.idempotencyKey = "p1";
        pushed.requestDigest = "post Log \"Login\"";
        pushed.answer = R"({"name":"-Nabc"})";
        ASSERT_TRUE(db->writeAndWait(pushed).ok());
        ASSERT_TRUE(db->writeAndWait(keyed("k2", 3, "d2")).ok());
        ASSERT_TRUE(db->writeAndWait(keyed("k3", 4, "d3")).ok());
    }
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;
    auto again = WriteRequest::set(P("Log/-Nother"), J(R"("Login")"));
    again.idempotencyKey = "p1";
    again.requestDigest = "post Log \"Login\"";
    auto replay = db->writeAndWait(again);
    EXPECT_TRUE(replay.replayed);
    EXPECT_EQ(replay.answer, R"({"name":"-Nabc"})");
    EXPECT_EQ(db->childrenCount(P("Log")), 1u);

    auto reused = db->writeAndWait(keyed("k2", 99, "another body"));
    EXPECT_EQ(reused.error, WriteError::Conflict);
    EXPECT_EQ(db->read(P("Users/u/spins")).value, J("4"));
}

TEST(TreeDbFullDisk, WritesAreRefusedCleanlyAndEveryAcknowledgedOneSurvives) {
    TempFolder tmp;
    TreeDb::Options options;
    options.file = tmp.file("full.db");
    options.groupCommit = true;
    options.maxPages = 40;  // about 160 KiB: a full disk for SQLite
    std::string error;
    std::vector<int> acked;
    size_t refused = 0;
    {
        auto db = TreeDb::open(options, &error);
        ASSERT_TRUE(db) << error;
        EventLog listener;
        db->listen(P("d"), listener.fn());
        std::string filler(2000, 'x');
        for (int i = 0; i < 200; ++i) {
            auto o = db->writeAndWait(
                WriteRequest::set(P("d/" + std::to_string(i)), json::value(filler)));
            if (o.ok()) {
                acked.push_back(i);
            } else {
                ++refused;
                EXPECT_EQ(o.error, WriteError::Storage) << o.message;
            }
        }
        EXPECT_GT(refused, 0u);
        ASSERT_FALSE(acked.empty());
        // Listeners heard exactly the stored writes (after their first value).
        EXPECT_EQ(listener.snapshot().size(), acked.size() + 1);
        EXPECT_EQ(db->childrenCount(P("d")), acked.size());
    }
    options.maxPages = 0;
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(db->childrenCount(P("d")), acked.size());
    for (int i : acked) EXPECT_FALSE(db->read(P("d/" + std::to_string(i))).value.is_null()) << i;
}

TEST(TreeDbLog, IsCutBackAfterCheckpointsAndGoneAfterACleanStop) {
    TempFolder tmp;
    TreeDb::Options options;
    options.file = tmp.file("wal.db");
    options.groupCommit = true;
    options.walLimitBytes = 256 << 10;
    auto wal = options.file + "-wal";
    auto walSize = [&] { return fs::exists(wal) ? fs::file_size(wal) : 0; };
    std::string error;
    {
        auto db = TreeDb::open(options, &error);
        ASSERT_TRUE(db) << error;
        std::string filler(4000, 'y');
        for (int i = 0; i < 400; ++i)
            ASSERT_TRUE(db->writeAndWait(
                              WriteRequest::set(P("big/" + std::to_string(i)), json::value(filler)))
                            .ok());
        db->checkpointNow();
        ASSERT_TRUE(db->writeAndWait(WriteRequest::set(P("after"), 1)).ok());
        EXPECT_LE(walSize(), uintmax_t{256} << 10);
    }
    EXPECT_EQ(walSize(), 0u);
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(db->childrenCount(P("big")), 400u);
}

// Copies made beside commits that never pause never catch up with the log by themselves, so
// it is never started afresh: past its limit it is still cut back, however long writes go on.
TEST(TreeDbLog, IsCutBackUnderWritesThatNeverPause) {
    TempFolder tmp;
    TreeDb::Options options;
    options.file = tmp.file("busy.db");
    options.groupCommit = true;
    options.walLimitBytes = 256 << 10;
    auto wal = options.file + "-wal";
    std::string error;
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;
    // Writers go on until the log, once well past its limit, was seen smaller again, or
    // until they have logged hundreds of times the limit.
    constexpr int kMaxWrites = 40000;
    std::atomic<int> written{0};
    std::atomic<bool> cutBack{false};
    std::atomic<uintmax_t> largest{0};
    auto writer = [&](int id) {
        const std::string filler(2000, static_cast<char>('a' + id));
        while (!cutBack.load() && written.fetch_add(1) < kMaxWrites) {
            auto path = P("w" + std::to_string(id) + "/" + std::to_string(written.load() % 64));
            ASSERT_TRUE(db->writeAndWait(WriteRequest::set(path, json::value(filler))).ok());
            std::error_code ec;
            auto size = fs::file_size(wal, ec);
            if (ec) continue;
            auto seen = largest.load();
            if (size > seen) largest.compare_exchange_strong(seen, size);
            if (largest.load() > 4 * uintmax_t{256 << 10} && size < largest.load() / 2)
                cutBack = true;
        }
    };
    std::vector<std::thread> writers;
    for (int id = 0; id < 8; ++id) writers.emplace_back(writer, id);
    for (auto& t : writers) t.join();
    EXPECT_TRUE(cutBack) << "after " << written.load() << " writes the log is "
                         << largest.load() / 1024 << " KiB and was never cut back";
}
}  // namespace

namespace {
// Nobody hears of a transaction before the log holding it is flushed to disk, and the
// transactions written while a flush runs are flushed and answered after it, in order.
TEST(TreeDbFlush, NobodyHearsOfACommitBeforeTheLogIsOnDisk) {
    TempFolder tmp;
    CommitGate gate;
    gate.arm();
    TreeDb::Options options;
    options.file = tmp.file("flush.db");
    options.groupCommit = true;
    options.beforeFlush = gate.flushHook();
    std::string error;
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;
    EventLog events;
    db->listen(P("Users/u/spins"), events.fn());

    std::promise<WriteOutcome> first, second;
    db->write(WriteRequest::set(P("Users/u/spins"), 1),
              [&](const WriteOutcome& o) { first.set_value(o); });
    gate.waitUntilHeld();
    auto firstDone = first.get_future();
    std::promise<bool> readable;
    auto read = db->read(P("Users/u/spins"));
    db->afterCommit(read.seq, read.failedCommits, [&](bool ok) { readable.set_value(ok); });
    auto readDone = readable.get_future();
    db->write(WriteRequest::set(P("Users/u/spins"), 2),
              [&](const WriteOutcome& o) { second.set_value(o); });
    // The flush is held: no answer, no committed read, no event beyond the first value.
    EXPECT_EQ(firstDone.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    EXPECT_EQ(readDone.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    ASSERT_EQ(events.snapshot().size(), 1u);
    EXPECT_EQ(events.snapshot()[0].data, json::value(nullptr));
    gate.release(false);
    EXPECT_TRUE(firstDone.get().ok());
    EXPECT_TRUE(readDone.get());
    EXPECT_TRUE(second.get_future().get().ok());
    auto seen = events.snapshot();
    ASSERT_EQ(seen.size(), 3u);
    EXPECT_EQ(seen[1].data, J("1"));
    EXPECT_EQ(seen[2].data, J("2"));
    EXPECT_GE(db->stats().flushes, 1u);
    db.reset();
    auto reopened = TreeDb::open({tmp.file("flush.db")}, &error);
    ASSERT_TRUE(reopened) << error;
    EXPECT_EQ(reopened->read(P("Users/u/spins")).value, J("2"));
}
}  // namespace

namespace {
// Writers that take turns share a flush: after a flush the next one waits for as many writes
// as it carried, so the writes queued meanwhile go with the writer it just answered.
// Writes queued while a flush is held go into shared transactions, several rows and keys to
// a statement: the same row written twice in one statement keeps the later value, a delete
// between puts stays between them, and every key is stored.
TEST(TreeDbStore, WritesSharingATransactionLandAsIfOneByOne) {
    TempFolder tmp;
    CommitGate gate;
    gate.arm();
    TreeDb::Options options;
    options.file = tmp.file("shared.db");
    options.groupCommit = true;
    options.beforeFlush = gate.flushHook();
    std::string error;
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;
    std::promise<WriteOutcome> firstDone;
    db->write(WriteRequest::set(P("Users/u/first"), 1),
              [&](const WriteOutcome& o) { firstDone.set_value(o); });
    gate.waitUntilHeld();
    constexpr int kWrites = 50;
    std::vector<std::promise<WriteOutcome>> done(kWrites);
    std::vector<std::promise<WriteOutcome>> removed;
    removed.reserve(kWrites);
    for (int i = 0; i < kWrites; ++i) {
        auto r = WriteRequest::update(P("Users/u"),
                                      json::object{{"spins", i}, {"k" + std::to_string(i % 5), i}});
        r.idempotencyKey = "key" + std::to_string(i);
        r.requestDigest = "digest" + std::to_string(i);
        db->write(std::move(r), [&, i](const WriteOutcome& o) { done[i].set_value(o); });
        if (i % 10 == 9) {
            auto& p = removed.emplace_back();
            db->write(WriteRequest::remove(P("Users/u/k0")),
                      [&p](const WriteOutcome& o) { p.set_value(o); });
        }
    }
    // Set and deleted again in the same transaction: gone.
    std::promise<WriteOutcome> setAgain, removedAgain;
    db->write(WriteRequest::update(P("Users/u"), json::object{{"k0", 100}}),
              [&](const WriteOutcome& o) { setAgain.set_value(o); });
    db->write(WriteRequest::remove(P("Users/u/k0")),
              [&](const WriteOutcome& o) { removedAgain.set_value(o); });
    gate.release(false);
    EXPECT_TRUE(firstDone.get_future().get().ok());
    EXPECT_TRUE(setAgain.get_future().get().ok());
    EXPECT_TRUE(removedAgain.get_future().get().ok());
    for (auto& d : done) EXPECT_TRUE(d.get_future().get().ok());
    for (auto& r : removed) EXPECT_TRUE(r.get_future().get().ok());
    EXPECT_GT(db->stats().flushedWrites, db->stats().flushes);  // transactions were shared
    db.reset();

    auto reopened = TreeDb::open({tmp.file("shared.db")}, &error);
    ASSERT_TRUE(reopened) << error;
    // k0 was set last by write 45, removed after write 49, set again and removed again.
    EXPECT_EQ(reopened->read(P("Users/u")).value,
              J(R"({"first":1,"spins":49,"k1":46,"k2":47,"k3":48,"k4":49})"));
    for (int i : {0, 7, 8, 31, 49}) {
        auto r = WriteRequest::update(P("Users/u"), json::object{{"spins", -1}});
        r.idempotencyKey = "key" + std::to_string(i);
        r.requestDigest = "digest" + std::to_string(i);
        auto again = reopened->writeAndWait(std::move(r));
        EXPECT_TRUE(again.ok() && again.replayed) << "key" << i;
    }
    EXPECT_EQ(reopened->read(P("Users/u/spins")).value, J("49"));
}

TEST(TreeDbFlush, TheNextFlushWaitsForTheWritersItJustAnswered) {
    TempFolder tmp;
    CommitGate gate;
    gate.arm();
    TreeDb::Options options;
    options.file = tmp.file("gather.db");
    options.groupCommit = true;
    // Held by the count of writes alone (no bound that a slow machine could reach).
    options.gatherShare = 1e9;
    options.gatherMaxMicros = 600'000'000;
    options.beforeFlush = gate.flushHook();
    std::string error;
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;
    auto write = [&](const char* path, int v) {
        auto done = std::make_shared<std::promise<WriteOutcome>>();
        db->write(WriteRequest::set(P(path), v),
                  [done](const WriteOutcome& o) { done->set_value(o); });
        return done->get_future();
    };
    auto first = write("Users/a/spins", 1);
    gate.waitUntilHeld();
    // Queued while the first flush runs.
    std::vector<std::future<WriteOutcome>> waiting;
    for (const char* path : {"Users/b/spins", "Users/c/spins", "Users/d/spins"})
        waiting.push_back(write(path, 2));
    gate.release(false);
    ASSERT_TRUE(first.get().ok());
    EXPECT_EQ(db->stats().flushes, 1u);
    // The first writer comes back: the three waiting writes go with its next one.
    auto again = write("Users/a/spins", 3);
    for (auto& w : waiting) EXPECT_TRUE(w.get().ok());
    EXPECT_TRUE(again.get().ok());
    auto stats = db->stats();
    EXPECT_EQ(stats.flushes, 2u);
    EXPECT_EQ(stats.commits, 2u);  // one transaction for the four
    EXPECT_EQ(stats.flushedWrites, 5u);
    db.reset();
    auto reopened = TreeDb::open({tmp.file("gather.db")}, &error);
    ASSERT_TRUE(reopened) << error;
    EXPECT_EQ(reopened->read(P("Users/a/spins")).value, J("3"));
    EXPECT_EQ(reopened->read(P("Users/d/spins")).value, J("2"));
}
}  // namespace

namespace {
// A real full disk: a 1 MiB tmpfs (mounting needs root, as CI has; elsewhere the test skips).
// Writes with retries under their idempotency keys and a listener: every acknowledged write
// is there after a restart, and nothing refused is, or was ever heard of.
TEST(TreeDbFullDisk, OnASmallTmpfsEveryAcknowledgedWriteStaysAndNoRefusedOneShows) {
    TempFolder tmp;
    std::string mountPoint = tmp.file("disk");
    fs::create_directories(mountPoint);
    if (::mount("tmpfs", mountPoint.c_str(), "tmpfs", 0, "size=1m") != 0)
        GTEST_SKIP() << "cannot mount a tmpfs here (needs root): " << std::strerror(errno);
    struct Unmount {
        std::string at;
        ~Unmount() { ::umount2(at.c_str(), MNT_DETACH); }
    } unmount{mountPoint};
    TreeDb::Options options;
    options.file = mountPoint + "/tree.db";
    options.groupCommit = true;
    std::string error;
    std::set<int> acked;
    size_t refused = 0;
    {
        auto db = TreeDb::open(options, &error);
        ASSERT_TRUE(db) << error;
        EventLog listener;
        db->listen(P("d"), listener.fn());
        std::string filler(3000, 'z');
        for (int i = 0; i < 600 && refused < 20; ++i) {
            // Each write is sent twice under one key, as a client retries an unanswered one.
            for (int attempt = 0; attempt < 2; ++attempt) {
                auto w = WriteRequest::set(P("d/" + std::to_string(i)), json::value(filler));
                w.idempotencyKey = "k" + std::to_string(i);
                w.requestDigest = "d" + std::to_string(i);
                auto o = db->writeAndWait(std::move(w));
                if (o.ok()) {
                    acked.insert(i);
                } else {
                    EXPECT_EQ(o.error, WriteError::Storage) << o.message;
                    if (attempt == 1) ++refused;
                    EXPECT_TRUE(db->read(P("d/" + std::to_string(i))).value.is_null());
                }
            }
        }
        EXPECT_GT(refused, 0u) << "the disk never filled";
        ASSERT_FALSE(acked.empty());
        // The listener heard each stored write once, and nothing else.
        std::set<std::string> heard;
        for (auto& e : listener.snapshot())
            if (!e.path.isRoot()) heard.insert(e.path.key());
        EXPECT_EQ(heard.size(), acked.size());
        for (int i : acked) EXPECT_TRUE(heard.count(std::to_string(i))) << i;
    }
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(db->childrenCount(P("d")), acked.size());
    for (int i : acked) EXPECT_FALSE(db->read(P("d/" + std::to_string(i))).value.is_null()) << i;
}
}  // namespace
