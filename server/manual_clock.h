#pragma once
// A clock for the services that moves only when it is told to. A test hands one to the
// server (ServeOptions::clock) and advances it instead of waiting for real time to pass:
// id tokens expire, and the streams they opened end, when the test moves the clock past
// their expiry. Without one the services go by the system clock.
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>

namespace server {

class ManualClock {
  public:
    // Starts at `seconds` since the epoch (the system clock's time now by default).
    ManualClock();
    explicit ManualClock(int64_t seconds);

    // Seconds since the epoch. Thread-safe.
    int64_t now() const;
    // Runs fn once the clock has moved past `seconds` (strictly later: a token expiring at T
    // is still valid at T), on the thread that advances it. Thread-safe.
    void runAfter(int64_t seconds, std::function<void()> fn);
    // Moves the clock forward and runs the timers that came due, earliest first, with the
    // clock already at its new time and without holding its lock.
    void advance(int64_t seconds);

  private:
    mutable std::mutex mutex_;
    int64_t now_;
    std::multimap<int64_t, std::function<void()>> timers_;
};

}  // namespace server
