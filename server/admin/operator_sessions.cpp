/*
 * Signs operators in and keeps their sessions in memory, with one mutex guarding both the sessions
 * and the failure times. A login passes the throttle under the lock, has its password hashed
 * without it, then takes the lock again to record a failure or create a session. Later calls
 * present the session id to find, which also sweeps out ended sessions, until logout removes the
 * entry.
 */
#include "server/admin/operator_sessions.h"

#include <algorithm>

#include "server/admin/password_hash.h"
#include "server/auth/jwt.h"

namespace admin {

OperatorSessions::OperatorSessions(std::vector<OperatorAccount> accounts, SessionOptions options,
                                   std::function<int64_t()> clock)
    : options_(options), clock_(std::move(clock)) {
    // When a name is listed twice, the later hash replaces the earlier one.
    for (auto& a : accounts) accounts_[a.name] = a.passwordHash;
}

// The caller must hold mutex_, since this also prunes failures_. With the default options,
// failures at seconds 0, 100, 200, 300 and 400 lock the key until second 1300, which is 900 after
// the last one.
bool OperatorSessions::lockedOut(const std::string& key, int64_t now) {
    auto it = failures_.find(key);
    if (it == failures_.end()) return false;
    auto& times = it->second;
    // A lock needs a last failure within lockoutSeconds and counts back failureWindowSeconds from
    // it, so times older than both together can no longer matter.
    while (!times.empty() &&
           times.front() < now - options_.failureWindowSeconds - options_.lockoutSeconds)
        times.pop_front();
    if (times.empty()) {
        failures_.erase(it);
        return false;
    }
    // Locked while the last failure is recent and enough others came shortly before it.
    int64_t last = times.back();
    auto recent = std::count_if(times.begin(), times.end(), [&](int64_t t) {
        return t >= last - options_.failureWindowSeconds;
    });
    return recent >= options_.maxFailures && now < last + options_.lockoutSeconds;
}

// The caller must hold mutex_. Keeping the newest maxFailures times is enough, as lockedOut needs
// no more than that to decide, and it bounds the memory per key.
void OperatorSessions::recordFailure(const std::string& key, int64_t now) {
    auto& times = failures_[key];
    times.push_back(now);
    while (static_cast<int>(times.size()) > options_.maxFailures) times.pop_front();
}

OperatorSessions::LoginResult OperatorSessions::login(const std::string& name,
                                                      const std::string& password,
                                                      const std::string& remoteAddress) {
    const std::string nameKey = "name:" + name, addrKey = "addr:" + remoteAddress;
    std::string stored;
    bool known = false;
    {
        std::lock_guard lock(mutex_);
        int64_t now = clock_();
        // This must come before the fallback to accounts_.begin() below, which needs at least one
        // account.
        if (accounts_.empty())
            return {std::nullopt, false, "No operator accounts are configured on this server"};
        if (lockedOut(nameKey, now) || lockedOut(addrKey, now))
            return {std::nullopt, true, "Too many failed logins; try again later"};
        auto it = accounts_.find(name);
        known = it != accounts_.end();
        // An unknown name costs as much as a wrong password, so names cannot be probed by time.
        stored = known ? it->second : accounts_.begin()->second;
    }
    // The slow hash runs outside the lock.
    bool match = verifyPassword(password, stored) && known;
    std::lock_guard lock(mutex_);
    // The clock is read again because hashing takes time and other logins may have run meanwhile.
    int64_t now = clock_();
    if (!match) {
        recordFailure(nameKey, now);
        recordFailure(addrKey, now);
        return {std::nullopt, false, "Wrong operator name or password"};
    }
    // The address keeps its failures, so success under one name does not reset the count for other
    // names tried from there.
    failures_.erase(nameKey);
    OperatorSession s;
    s.id = authsvc::randomHex(32);
    s.csrf = authsvc::randomHex(32);
    s.operatorName = name;
    s.createdAt = s.lastSeenAt = now;
    sessions_[s.id] = s;
    return {s, false, {}};
}

std::optional<OperatorSession> OperatorSessions::find(const std::string& id) {
    std::lock_guard lock(mutex_);
    int64_t now = clock_();
    // Ended sessions are dropped as they are met, and all of them now and then.
    for (auto it = sessions_.begin(); it != sessions_.end();) {
        // Both limits are strict: with 1800 idle seconds, a session last seen at second 1000 still
        // lives at 2800 and ends at 2801.
        bool ended = now - it->second.lastSeenAt > options_.idleSeconds ||
                     now - it->second.createdAt > options_.lifetimeSeconds;
        it = ended ? sessions_.erase(it) : std::next(it);
    }
    auto it = sessions_.find(id);
    if (it == sessions_.end()) return std::nullopt;
    it->second.lastSeenAt = now;
    // The caller gets a copy, which stays usable if another thread then erases the session.
    return it->second;
}

void OperatorSessions::logout(const std::string& id) {
    std::lock_guard lock(mutex_);
    sessions_.erase(id);
}

}  // namespace admin
