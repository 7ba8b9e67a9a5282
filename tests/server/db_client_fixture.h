#pragma once
// Runs database client tests over each backend. The remote backend talks to a
// real server on a loopback port started by the fixture.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <memory>
#include <optional>
#include <thread>

#include "engine/core/engine.h"
#include "sdk/db/database.h"

enum class DbBackend { Local, Remote };

class DbClient : public ::testing::TestWithParam<DbBackend> {
  protected:
    void SetUp() override;
    void TearDown() override;

    sdk::db::DatabaseReference root() { return db_->rootReference(); }
    // The signed-in user whose records the tests write.
    const std::string& uid() const { return uid_; }

    // Steps the engine until pred holds; false if it still fails once the backend
    // has had ample time (a safety net, not a timing check).
    bool pumpUntil(const std::function<bool()>& pred) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!pred()) {
            if (std::chrono::steady_clock::now() > deadline) return false;
            engine_.step();
            if (GetParam() == DbBackend::Remote) std::this_thread::yield();
        }
        return true;
    }
    // Lets in-flight deliveries arrive (remote: a round trip to the server).
    void settle();
    // Waits for a write; true when it completed, false when it faulted. A write that never
    // ends fails the test (a fault test must not pass on a hang).
    bool await(const engine::Task<void>& t) {
        if (!pumpUntil([&] { return t.isDone(); })) ADD_FAILURE() << "the write never ended";
        return t.isCompleted();
    }
    template <class T>
    std::optional<T> awaitValue(const engine::Task<T>& t) {
        if (!pumpUntil([&] { return t.isDone(); })) ADD_FAILURE() << "the read never ended";
        if (!t.isCompleted()) return std::nullopt;
        return t.result();
    }

    engine::Engine engine_;
    std::shared_ptr<sdk::db::Database> db_;
    std::string uid_ = "local-user";
    struct Remote;
    std::shared_ptr<Remote> remote_;
};

#define INSTANTIATE_DB_BACKENDS(Suite)                                           \
    INSTANTIATE_TEST_SUITE_P(                                                    \
        Backends, Suite, ::testing::Values(DbBackend::Local, DbBackend::Remote), \
        [](const auto& info) { return info.param == DbBackend::Local ? "Local" : "Remote"; })
