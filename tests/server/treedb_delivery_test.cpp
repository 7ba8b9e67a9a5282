// With group commit, listeners hear of commits on a thread of their own: a listener that takes
// long (one write fanned out to thousands of streams) does not hold up the next commit, and
// writers and listeners still hear of every write once, in commit order.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <filesystem>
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

}  // namespace treedb_delivery_test
