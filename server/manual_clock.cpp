/*
 * Holds a settable time and the callbacks waiting for it, both under one mutex; moving the time
 * forward collects the callbacks that are due and runs them on the calling thread.
 */
#include "server/manual_clock.h"

#include <chrono>
#include <vector>

namespace server {

ManualClock::ManualClock()
    : ManualClock(std::chrono::duration_cast<std::chrono::seconds>(
                      std::chrono::system_clock::now().time_since_epoch())
                      .count()) {}

ManualClock::ManualClock(int64_t seconds) : now_(seconds) {}

int64_t ManualClock::now() const {
    std::lock_guard lock(mutex_);
    return now_;
}

void ManualClock::runAfter(int64_t seconds, std::function<void()> fn) {
    std::lock_guard lock(mutex_);
    timers_.emplace(seconds, std::move(fn));
}

void ManualClock::advance(int64_t seconds) {
    std::vector<std::function<void()>> due;
    {
        std::lock_guard lock(mutex_);
        // With the clock at 5 and timers at 10 and 11, advance(5) runs neither; a further
        // advance(1) runs the one at 10.
        now_ += seconds;
        auto end = timers_.lower_bound(now_);  // keys below now_: strictly passed
        for (auto it = timers_.begin(); it != end; ++it) due.push_back(std::move(it->second));
        timers_.erase(timers_.begin(), end);
    }
    // The mutex isn't recursive, so a callback may use this clock just because the lock is
    // released; a timer it adds waits for a later advance().
    for (auto& fn : due) fn();
}

}  // namespace server
