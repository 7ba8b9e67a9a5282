// Background workers are never destroyed on their own thread: closing a client while its call
// is in flight joins the call from the closing thread, and a worker that a job tears down lets
// its thread go instead of joining itself.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <future>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/core/engine.h"
#include "sdk/auth/auth.h"
#include "sdk/auth/google_sign_in.h"
#include "sdk/db/http_call.h"

namespace {

// A loopback listener that accepts one connection and holds it open, unanswered, until released.
class HeldConnection {
  public:
    HeldConnection() {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(listener_, 4);
        socklen_t n = sizeof a;
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&a), &n);
        port_ = ntohs(a.sin_port);
        thread_ = std::thread([this] {
            int c = ::accept(listener_, nullptr, nullptr);
            accepted_.set_value();
            released_.get_future().wait();
            if (c >= 0) ::close(c);
        });
    }
    ~HeldConnection() {
        release();
        ::shutdown(listener_, SHUT_RDWR);
        thread_.join();
        ::close(listener_);
    }
    std::string url() const { return "http://127.0.0.1:" + std::to_string(port_); }
    void waitAccepted() { accepted_.get_future().wait(); }
    void release() {
        std::call_once(releaseOnce_, [this] { released_.set_value(); });
    }

  private:
    int listener_ = -1;
    unsigned short port_ = 0;
    std::promise<void> accepted_, released_;
    std::once_flag releaseOnce_;
    std::thread thread_;
};

TEST(WorkerOwnership, ClosingTheSignInClientMidCallJoinsTheCallFromTheClosingThread) {
    engine::Engine engine;
    HeldConnection server;
    auto auth = sdk::auth::Auth::open({server.url(), "", 15});
    auto check = auth->checkDependenciesAsync();
    server.waitAccepted();
    // The call is in flight on the client's worker. Let it end while the client closes: the
    // client must join it (the worker never holds the client, so it cannot end it itself).
    std::thread releaser([&] { server.release(); });
    auth.reset();
    releaser.join();
    ASSERT_TRUE(check.isDone());
    EXPECT_EQ(check.result(), sdk::auth::DependencyStatus::UnavailableOther);
    engine.step();
}

TEST(WorkerOwnership, ClosingTheAccountClientMidCallJoinsTheCallFromTheClosingThread) {
    engine::Engine engine;
    HeldConnection server;
    auto google = sdk::auth::GoogleSignIn::open({server.url(), "", 15});
    auto created = google->createAccountAsync("ana@example.com", "Ana", "");
    server.waitAccepted();
    std::thread releaser([&] { server.release(); });
    google.reset();
    releaser.join();
    ASSERT_TRUE(created.isFaulted());
    auto parsed = sdk::auth::parseSignInError(created.error());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->status, sdk::auth::GoogleSignInStatus::NetworkError);
    engine.step();
}

TEST(WorkerOwnership, AWorkerEndedByItsOwnJobLetsItsThreadGo) {
    auto worker = std::make_unique<sdk::detail::Worker>();
    std::mutex m;
    std::condition_variable cv;
    bool posted = false, done = false;
    worker->post([&] {
        std::unique_lock lock(m);
        cv.wait(lock, [&] { return posted; });  // the test is out of post() first
        worker.reset();
        done = true;
        cv.notify_all();
    });
    std::unique_lock lock(m);
    posted = true;
    cv.notify_all();
    cv.wait(lock, [&] { return done; });
    EXPECT_EQ(worker, nullptr);
}

// Jobs posted from several threads while the worker stops: each one either ran or was dropped
// (destroyed) exactly once, none after stop() returned, and nothing it holds leaks.
TEST(WorkerOwnership, JobsPostedWhileTheWorkerStopsAreRunOrDroppedExactlyOnce) {
    for (int round = 0; round < 20; ++round) {
        auto worker = std::make_unique<sdk::detail::Worker>();
        std::atomic<int> ran{0}, destroyed{0}, posted{0};
        std::atomic<bool> stopped{false}, ranAfterStop{false};
        struct Token {
            explicit Token(std::atomic<int>* d) : destroyed(d) {}
            Token(const Token&) = delete;
            ~Token() { destroyed->fetch_add(1); }
            std::atomic<int>* destroyed;
        };
        std::atomic<bool> go{false};
        std::vector<std::thread> posters;
        for (int t = 0; t < 4; ++t)
            posters.emplace_back([&] {
                while (!go.load()) std::this_thread::yield();
                for (int i = 0; i < 200; ++i) {
                    auto token = std::make_shared<Token>(&destroyed);
                    worker->post([&, token] {
                        if (stopped.load()) ranAfterStop = true;
                        ran.fetch_add(1);
                    });
                    posted.fetch_add(1);
                }
            });
        go = true;
        while (posted.load() < 100) std::this_thread::yield();
        // Stops mid-stream; the posters keep posting into the stopped worker.
        worker->stop();
        stopped = true;
        for (auto& p : posters) p.join();
        worker.reset();
        EXPECT_FALSE(ranAfterStop.load());
        EXPECT_EQ(posted.load(), 800);
        EXPECT_EQ(destroyed.load(), 800) << "every job was destroyed once, run or not";
        EXPECT_LE(ran.load(), 800);
    }
}

}  // namespace
