#pragma once
// Operator sign-in for the back office: the accounts from the server's config, login
// throttling, and sessions that end after a quiet spell or a fixed lifetime. Each
// session carries its own CSRF token. Thread-safe.
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace admin {

struct OperatorAccount {
    std::string name;
    std::string passwordHash;  // see password_hash.h
};

struct SessionOptions {
    int64_t idleSeconds = 30 * 60;           // a session unused this long ends
    int64_t lifetimeSeconds = 12 * 3600;     // and every session ends this long after login
    int maxFailures = 5;                     // failed logins (per name, per address) within
    int64_t failureWindowSeconds = 15 * 60;  // this window lock that name or address
    int64_t lockoutSeconds = 15 * 60;        // for this long after the last failure
};

struct OperatorSession {
    std::string id;    // the cookie value
    std::string csrf;  // the token every form and state-changing call must carry
    std::string operatorName;
    int64_t createdAt = 0, lastSeenAt = 0;
};

class OperatorSessions {
  public:
    OperatorSessions(std::vector<OperatorAccount> accounts, SessionOptions options,
                     std::function<int64_t()> clock);

    struct LoginResult {
        std::optional<OperatorSession> session;
        bool throttled = false;  // refused without looking at the password
        std::string error;       // what to tell the operator when there is no session
    };
    // Checks the name and password; too many recent failures for the name or the address
    // refuse the attempt before the password is looked at.
    LoginResult login(const std::string& name, const std::string& password,
                      const std::string& remoteAddress);
    // The live session with this id (its idle timer restarted); nullopt when unknown or ended.
    std::optional<OperatorSession> find(const std::string& id);
    void logout(const std::string& id);
    bool hasOperators() const { return !accounts_.empty(); }
    const SessionOptions& options() const { return options_; }

  private:
    bool lockedOut(const std::string& key, int64_t now);
    void recordFailure(const std::string& key, int64_t now);

    std::map<std::string, std::string> accounts_;  // name -> stored hash
    SessionOptions options_;
    std::function<int64_t()> clock_;
    std::mutex mutex_;
    std::map<std::string, OperatorSession> sessions_;
    std::map<std::string, std::deque<int64_t>> failures_;  // "name:x" / "addr:y" -> times
};

}  // namespace admin
