// With group commit, listeners hear of commits on threads of their own: a listener that takes
// long (one write fanned out to thousands of streams) does not hold up the next commit, and
// writers and listeners still hear of every write once, in commit order.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "server/treedb/tree_db.h"
#include "test_support.h"

namespace treedb_delivery_test {
using namespace treedb;

Path P(std::string_view text) { return *Path::parse(text); }

TEST(TreeDbDelivery, ASlowListenerHoldsUpNoCommitAndEveryoneHearsInCommitOrder) {
    testsupport::TempDir dir;
    TreeDb::Options options;
    options.file = dir.str() + "/delivery.db";
    options.groupCommit = true;
    options.deliveryThreads = 1;  // one thread: every listener waits behind the slow one
    std::string error;
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;

    // The listener of /slow stops at its first change until the test lets it go on.
    std::mutex m;
    std::condition_variable cv;
    bool held = false, released = false;
    std::vector<std::string> heard;  // listeners' events and writers' answers, as they came
    db->listen(P("slow"), [&](const Event& e) {
        std::unique_lock lock(m);
        if (e.data.is_null()) return;  // the first value
        heard.push_back("slow event " + json::serialize(e.data));
        if (!held) {
            held = true;
            cv.notify_all();
            cv.wait(lock, [&] { return released; });
        }
    });
    db->listen(P("other"), [&](const Event& e) {
        std::lock_guard lock(m);
        if (!e.data.is_null()) heard.push_back("other event " + json::serialize(e.data));
    });
    auto answer = [&](std::string what) {
        return [&, what](const WriteOutcome& o) {
            std::lock_guard lock(m);
            heard.push_back(what + (o.ok() ? " ok" : " failed"));
            cv.notify_all();
        };
    };
    db->write(WriteRequest::set(P("slow"), 1), answer("slow write"));
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return held; }));
    }
    // While the slow listener is held, later writes still reach the disk: the commit count
    // goes on (a bound of 30 s on a broken build, not a timing check).
    uint64_t before = db->stats().committedSeq;
    db->write(WriteRequest::set(P("other"), 2), answer("other write"));
    db->write(WriteRequest::set(P("slow"), 3), answer("slow write"));
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (db->stats().committedSeq < before + 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_EQ(db->stats().committedSeq, before + 2);
    {
        std::lock_guard lock(m);
        EXPECT_EQ(heard, std::vector<std::string>{"slow event 1"});  // nothing overtook it
        released = true;
        cv.notify_all();
    }
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return heard.size() == 6; }));
        // Events and answers each in commit order (writes committed together may have their
        // events before their answers), and no write answered before its event went out.
        std::vector<std::string> events, answers;
        for (auto& h : heard)
            (h.find("event") != std::string::npos ? events : answers).push_back(h);
        EXPECT_EQ(events,
                  (std::vector<std::string>{"slow event 1", "other event 2", "slow event 3"}));
        EXPECT_EQ(answers,
                  (std::vector<std::string>{"slow write ok", "other write ok", "slow write ok"}));
        auto at = [&](const std::string& what, int nth) {
            int seen = 0;
            for (size_t i = 0; i < heard.size(); ++i)
                if (heard[i] == what && seen++ == nth) return i;
            return heard.size();
        };
        EXPECT_LT(at("other event 2", 0), at("other write ok", 0));
        EXPECT_LT(at("slow event 3", 0), at("slow write ok", 1));
    }
    db->close();
}

// With several delivering threads each listener is served by one of them: a slow listener holds
// up only the listeners of its own thread, and the write's answer, which waits for all of them.
TEST(TreeDbDelivery, ASlowListenerHoldsUpOnlyItsOwnShareAndTheWritesAnswer) {
    testsupport::TempDir dir;
    TreeDb::Options options;
    options.file = dir.str() + "/shards.db";
    options.groupCommit = true;
    options.deliveryThreads = 2;  // listeners take turns: the first and the second differ
    std::string error;
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;
    ASSERT_EQ(db->deliveryThreads(), 2);

    std::mutex m;
    std::condition_variable cv;
    bool held = false, released = false, answered = false;
    std::vector<std::string> heard;
    db->listen(P("x"), [&](const Event& e) {
        std::unique_lock lock(m);
        if (e.data.is_null()) return;
        heard.push_back("slow " + json::serialize(e.data));
        held = true;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
        heard.push_back("slow let go");
    });
    db->listen(P("x"), [&](const Event& e) {
        std::lock_guard lock(m);
        if (e.data.is_null()) return;
        heard.push_back("fast " + json::serialize(e.data));
        cv.notify_all();
    });
    db->write(WriteRequest::set(P("x"), 1), [&](const WriteOutcome& o) {
        std::lock_guard lock(m);
        heard.push_back(o.ok() ? "answer ok" : "answer failed");
        answered = true;
        cv.notify_all();
    });
    {
        // The other listener hears of the write while the slow one still holds its event; the
        // writer does not (a bound of 30 s on a broken build, not a timing check).
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] {
            return held && std::count(heard.begin(), heard.end(), "fast 1") == 1;
        }));
        EXPECT_FALSE(answered);
        released = true;
        cv.notify_all();
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return answered; }));
        // The two listeners' events in either order; the answer after both.
        ASSERT_EQ(heard.size(), 4u);
        EXPECT_TRUE(std::is_permutation(heard.begin(), heard.begin() + 2,
                                        std::vector<std::string>{"slow 1", "fast 1"}.begin()));
        EXPECT_EQ(heard[2], "slow let go");
        EXPECT_EQ(heard[3], "answer ok");
    }
    db->close();
}

// Many writers and listeners on several delivering threads, while half the listeners go away:
// each listener hears every write once and in commit order, no writer hears "done" before every
// listener had the write's event, and no callback runs once unlisten has returned.
TEST(TreeDbDelivery, EveryShardKeepsCommitOrderAndUnlistenHoldsUnderLoad) {
    testsupport::TempDir dir;
    TreeDb::Options options;
    options.file = dir.str() + "/load.db";
    options.groupCommit = true;
    options.deliveryThreads = 4;
    std::string error;
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;

    constexpr int kListeners = 48, kWriters = 4, kWrites = 60;
    const char* paths[] = {"", "a", "a/b"};
    struct Watch {
        std::mutex m;
        std::vector<uint64_t> seqs;  // changes heard, without the first value
        std::atomic<uint64_t> last{0};
        std::atomic<bool> gone{false};  // set once unlisten has returned
        TreeDb::ListenerId id = 0;
    };
    std::vector<Watch> watches(kListeners);
    std::atomic<int> afterUnlisten{0}, outOfOrder{0};
    for (int i = 0; i < kListeners; ++i) {
        auto& w = watches[i];
        w.id = db->listen(P(paths[i % 3]), [&w, &afterUnlisten, &outOfOrder](const Event& e) {
            if (w.gone) ++afterUnlisten;
            std::lock_guard lock(w.m);
            if (e.seq <= w.last.load() && !w.seqs.empty()) ++outOfOrder;
            if (e.shareId != 0) w.seqs.push_back(e.seq);
            w.last = e.seq;
        });
    }
    // The odd listeners go while the writes run; the even ones stay and are checked below.
    std::atomic<int> answeredEarly{0}, answers{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kWriters; ++t)
        threads.emplace_back([&, t] {
            for (int i = 1; i <= kWrites; ++i) {
                auto o = db->writeAndWait(WriteRequest::set(P("a/b"), t * 1000 + i));
                EXPECT_TRUE(o.ok()) << o.message;
                for (int l = 0; l < kListeners; l += 2)
                    if (watches[l].last.load() < o.seq) ++answeredEarly;
                ++answers;
            }
        });
    threads.emplace_back([&] {
        for (int l = 1; l < kListeners; l += 2) {
            while (answers.load() < l * kWriters * kWrites / kListeners) std::this_thread::yield();
            db->unlisten(watches[l].id);
            watches[l].gone = true;
        }
    });
    for (auto& t : threads) t.join();
    EXPECT_EQ(afterUnlisten.load(), 0);
    EXPECT_EQ(outOfOrder.load(), 0);
    EXPECT_EQ(answeredEarly.load(), 0);
    for (int l = 0; l < kListeners; l += 2) {
        std::lock_guard lock(watches[l].m);
        EXPECT_EQ(watches[l].seqs.size(), size_t(kWriters * kWrites)) << "listener " << l;
        EXPECT_TRUE(std::is_sorted(watches[l].seqs.begin(), watches[l].seqs.end()));
    }
    EXPECT_EQ(db->stats().listeners, size_t(kListeners / 2));
    db->close();
}

// Listeners that come and go on a path while one of its writes is still being delivered change
// the path's list, not the one the delivery goes through: every listener that stays hears each
// write once, one that went hears nothing after it went, and one that came hears its first value
// and then only the writes after it.
TEST(TreeDbDelivery, ListenersComingAndGoingDuringADeliveryLeaveItIntact) {
    TreeDb::Options options;
    options.groupCommit = true;
    options.deliveryThreads = 1;  // one list, one thread: the held listener holds up the rest
    std::string error;
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;

    std::mutex m;
    std::condition_variable cv;
    bool held = false, released = false;
    std::map<std::string, std::vector<std::string>> heard;  // by listener: what it heard
    auto note = [&](std::string who) {
        return [&, who](const Event& e) {
            std::lock_guard lock(m);
            heard[who].push_back(e.shareId ? json::serialize(e.data)
                                           : "first " + json::serialize(e.data));
        };
    };
    db->listen(P("x"), [&](const Event& e) {
        std::unique_lock lock(m);
        if (e.data.is_null()) return;  // the first value
        heard["held"].push_back(json::serialize(e.data));
        if (!held) {
            held = true;
            cv.notify_all();
            cv.wait(lock, [&] { return released; });
        }
    });
    std::vector<TreeDb::ListenerId> ids;
    for (const char* who : {"a", "b", "c", "d"}) ids.push_back(db->listen(P("x"), note(who)));
    db->write(WriteRequest::set(P("x"), 1), nullptr);
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return held; }));
    }
    // Both wait for the held delivery (a first value and the end of a callback are owed), but
    // have changed the path's list before they wait: the listener count tells.
    auto waitFor = [&](auto done) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (!done() && std::chrono::steady_clock::now() < deadline) std::this_thread::yield();
        return done();
    };
    std::thread comer([&] { db->listen(P("x"), note("new")); });
    ASSERT_TRUE(waitFor([&] { return db->stats().listeners == 6; }));
    std::thread goer([&] { db->unlisten(ids[1]); });
    ASSERT_TRUE(waitFor([&] { return db->stats().listeners == 5; }));
    // A second write commits while the first is held: its delivery takes the list as it is now.
    db->write(WriteRequest::set(P("x"), 2), nullptr);
    ASSERT_TRUE(waitFor([&] { return db->stats().committedSeq == 2; }));
    {
        std::lock_guard lock(m);
        released = true;
        cv.notify_all();
    }
    comer.join();
    goer.join();
    db->write(WriteRequest::set(P("x"), 3), nullptr);
    ASSERT_TRUE(waitFor([&] {
        std::lock_guard lock(m);
        return heard["held"].size() == 3 && heard["a"].size() == 4;
    }));
    db->close();
    using V = std::vector<std::string>;
    EXPECT_EQ(heard["held"], (V{"1", "2", "3"}));
    for (const char* who : {"a", "c", "d"}) EXPECT_EQ(heard[who], (V{"first null", "1", "2", "3"}));
    // The one that went was in the held delivery's list, and heard nothing later.
    EXPECT_EQ(heard["b"], (V{"first null", "1"}));
    EXPECT_EQ(heard["new"], (V{"first 1", "2", "3"}));
}

// A service that goes away first takes its observer out; the observer must not be running
// once that returns (it would run on a destroyed service).
TEST(TreeDbDelivery, AReplacedCommitObserverIsNotRunningOnceTheReplaceReturns) {
    TreeDb::Options options;
    options.groupCommit = true;
    std::string error;
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;
    std::mutex m;
    std::condition_variable cv;
    bool running = false, released = false, finished = false;
    db->setCommitObserver([&](uint64_t, const std::vector<treedb::Path>&) {
        std::unique_lock lock(m);
        if (running) return;
        running = true;
        cv.notify_all();
        cv.wait(lock, [&] { return released; });
        finished = true;
    });
    db->write(WriteRequest::set(P("a"), 1), nullptr);
    {
        std::unique_lock lock(m);
        ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30), [&] { return running; }));
    }
    bool finishedWhenReplaced = false;
    std::thread replacer([&] {
        db->setCommitObserver(nullptr);
        std::lock_guard lock(m);
        finishedWhenReplaced = finished;
    });
    {
        std::lock_guard lock(m);
        released = true;
        cv.notify_all();
    }
    replacer.join();
    EXPECT_TRUE(finishedWhenReplaced);
    db->close();
}

// Listeners join and leave a path while commits deliver to it: a change to the path's list of
// listeners never touches the list a delivery is still reading (ThreadSanitizer checks the
// ordering), and the listener that stays hears every write, in order.
TEST(TreeDbDelivery, ListenersJoinAndLeaveAPathWhileItsWritesAreDelivered) {
    TreeDb::Options options;
    options.groupCommit = true;
    options.deliveryThreads = 1;  // every listener of the path in the one list
    std::string error;
    auto db = TreeDb::open(options, &error);
    ASSERT_TRUE(db) << error;
    std::mutex m;
    std::condition_variable cv;
    std::vector<int64_t> heard;
    db->listen(P("a"), [&](const Event& e) {
        if (!e.data.is_int64()) return;  // the first value
        std::lock_guard lock(m);
        heard.push_back(e.data.as_int64());
        cv.notify_all();
    });
    std::atomic<bool> done{false};
    std::atomic<int64_t> written{0};
    std::thread writer([&] {
        for (int64_t i = 1; !done; ++i) {
            db->writeAndWait(WriteRequest::set(P("a"), i));
            written = i;
        }
    });
    // Churns until writes have been delivered meanwhile too (the writer may start late).
    for (int i = 0; i < 2000 || written.load() < 100; ++i)
        db->unlisten(db->listen(P("a"), [](const Event&) {}));
    done = true;
    writer.join();
    std::unique_lock lock(m);
    ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(30),
                            [&] { return heard.size() == size_t(written.load()); }));
    for (size_t i = 0; i < heard.size(); ++i) ASSERT_EQ(heard[i], int64_t(i + 1));
}

}  // namespace treedb_delivery_test
