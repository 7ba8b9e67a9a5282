#pragma once
// A clock for the remote database backend that moves only when it is told to. Its timers (how
// long a write waits for an unreachable server before its caller hears of it, the back-off
// between reconnects) go by the steady clock unless a test hands one of these in
// (DatabaseOptions::clock) and advances it instead of waiting for real time to pass.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace sdk::db {

class ManualDatabaseClock {
  public:
    using TimePoint = std::chrono::steady_clock::time_point;

    // Starts at the steady clock's time now.
    ManualDatabaseClock();
    ManualDatabaseClock(const ManualDatabaseClock&) = delete;
    ManualDatabaseClock& operator=(const ManualDatabaseClock&) = delete;

    // The clock's time. Thread-safe and lock-free, so a backend may read it under its own lock.
    TimePoint now() const;
    // Moves the clock forward, then calls every waker. Thread-safe.
    void advance(double seconds);

    // For the backends: `wake` runs after each advance, on the advancing thread and under the
    // clock's lock (so once removeWaker returns it never runs again). It may take the
    // backend's lock; the backend must not call addWaker or removeWaker while holding it.
    uint64_t addWaker(std::function<void()> wake);
    void removeWaker(uint64_t id);

  private:
    std::atomic<int64_t> nanos_;  // since the steady clock's epoch
    std::mutex mutex_;
    std::map<uint64_t, std::function<void()>> wakers_;
    uint64_t nextWaker_ = 1;
};

}  // namespace sdk::db
