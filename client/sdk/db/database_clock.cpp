/*
 * Keeps a settable time as an atomic nanosecond count, so reading it takes no lock, while one
 * mutex covers advancing and the waker table. The new time is stored before the wakers run, so a
 * woken backend already reads it.
 */
#include "sdk/db/database_clock.h"

namespace sdk::db {

using std::chrono::steady_clock;

ManualDatabaseClock::ManualDatabaseClock()
    : nanos_(std::chrono::duration_cast<std::chrono::nanoseconds>(
                 steady_clock::now().time_since_epoch())
                 .count()) {}

ManualDatabaseClock::TimePoint ManualDatabaseClock::now() const {
    return TimePoint(std::chrono::duration_cast<steady_clock::duration>(
        std::chrono::nanoseconds(nanos_.load())));
}

void ManualDatabaseClock::advance(double seconds) {
    std::lock_guard lock(mutex_);
    // Zero or negative seconds leave the time alone but still run the wakers; 1.5 adds
    // 1,500,000,000 ns.
    if (seconds > 0) nanos_ += static_cast<int64_t>(seconds * 1e9);
    for (auto& [id, wake] : wakers_) wake();
}

uint64_t ManualDatabaseClock::addWaker(std::function<void()> wake) {
    std::lock_guard lock(mutex_);
    uint64_t id = nextWaker_++;
    wakers_.emplace(id, std::move(wake));
    return id;
}

void ManualDatabaseClock::removeWaker(uint64_t id) {
    std::lock_guard lock(mutex_);
    wakers_.erase(id);
}

}  // namespace sdk::db
