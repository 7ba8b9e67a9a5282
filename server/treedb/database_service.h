#pragma once
// The database over HTTP, in the REST shape realtime-database clients expect:
//
//   GET    /<path>.json               the value (null when absent)
//   GET    /<path>.json  Accept: text/event-stream
//          event: put   {"path":"/","data":<value>}  first, then put/patch events with
//          paths relative to <path>; keep-alive every 25 s; cancel when the rules stop
//          allowing the read; auth_revoked when the token expires or the user is blocked. Each
//          event has an id; a reconnect with Last-Event-ID gets only what it missed while that is
//          known.
//   PUT    /<path>.json  <json>       replaces the value (null deletes)
//   PATCH  /<path>.json  {"a/b": v}   one atomic multi-key update
//   POST   /<path>.json  <json>       adds a child under a new time-ordered key: {"name": key}
//   DELETE /<path>.json
//
// The id token travels as "Authorization: Bearer <token>" or ?auth=<token>. A write with
// an "Idempotency-Key" header is applied once however often it is resent. Errors are
// {"error": "..."} with 400 (bad JSON, key, path or value), 401 (no or bad token),
// 403 (rules), 413 (body too large, too many values to write or read, or the user's data
// budget used up), 422 (an Idempotency-Key reused for another request), 429 (too many streams),
// 503 (storage), 507 (the database's budget used up); a refused request changes nothing.
#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "server/http/router.h"
#include "server/treedb/event_id.h"
#include "server/treedb/rules.h"
#include "server/treedb/tree_db.h"

namespace server {
class ManualClock;
}

namespace treedb {

struct TokenClaims {
    std::string uid;
    int64_t expiresAt = 0;  // seconds since the epoch
};
// Checks an id token; nullopt with *error when it is not valid now.
using TokenVerifier =
    std::function<std::optional<TokenClaims>(std::string_view token, std::string* error)>;

struct DatabaseServiceOptions {
    double keepAliveSeconds = 25;
    // Values (leaves) one write may set: a larger one is refused with 413, since it would hold
    // the tree's lock, and so every other caller, for long.
    size_t maxWriteValues = 20'000;
    // Event streams one user may hold open at once (more: 429); each may queue megabytes.
    size_t maxStreamsPerUser = 32;
    // Values a read, or a stream's first event, may hold (more: 413); 0: no limit.
    size_t maxReadValues = 200'000;
    // The clock token expiry goes by when a test moves it by hand; null: the system clock.
    std::shared_ptr<server::ManualClock> clock;
};

class DatabaseService {
  public:
    DatabaseService(TreeDb& db, TokenVerifier verifier, Rules rules,
                    DatabaseServiceOptions options = {});
    ~DatabaseService();

    // Registers the routes ("*.json" for every method).
    void install(httpsrv::Router& router);
    // Swaps the rules; streams the new rules no longer allow are cancelled.
    void setRules(Rules rules);
    // Ends every stream (before the server stops).
    void closeStreams();
    // Ends the user's open streams with auth_revoked (the user was blocked).
    void revokeUser(const std::string& uid);

    struct Stream;
    struct EventTextCache;

  private:
    struct Caller;
    void handle(const httpsrv::Request& request, std::shared_ptr<httpsrv::Exchange> exchange);
    void stream(const httpsrv::Request& request, const Path& path, const Caller& caller,
                std::shared_ptr<httpsrv::Exchange> exchange);
    // Re-checks the read rules of open streams and cancels those no longer allowed: every
    // stream (all), or the fresh ones and those whose rule read a changed path.
    void recheck(bool all, const std::vector<Path>& changed, const std::vector<uint64_t>& fresh,
                 const std::vector<uint64_t>& closed);
    void recheckLoop();
    // Ends a stream whose user's credential no longer holds (once; later calls do nothing).
    void endRevoked(Stream& s);
    std::shared_ptr<const Rules> rules() const;
    // rules() as this thread saw them last, fetched again only when they have changed: no lock
    // and no count of the rules' users per request. Valid until the thread's next call.
    const std::shared_ptr<const Rules>& currentRules() const;

    TreeDb& db_;
    TokenVerifier verifier_;
    DatabaseServiceOptions options_;
    mutable std::mutex rulesMutex_;
    std::shared_ptr<const Rules> rules_;
    // Changes with rules_ (under rulesMutex_; see thread_snapshot.h).
    std::atomic<uint64_t> rulesVersion_;

    std::shared_ptr<EventTextCache> eventTextCache_;
    std::mutex streamsMutex_;
    std::unordered_map<uint64_t, std::shared_ptr<Stream>> streams_;
    std::unordered_map<std::string, size_t> streamsByUser_;
    uint64_t nextStream_ = 1;

    // Rules that read data are re-checked for open streams after commits, off the commit thread:
    // only for the streams whose rule read a path a commit changed (or above or below it).
    std::mutex recheckMutex_;
    std::condition_variable recheckWake_;
    bool recheckDue_ = false;
    bool recheckAll_ = false;
    std::vector<Path> changedSinceRecheck_;
    std::vector<uint64_t> freshStreams_;   // not yet checked with what their rule reads
    std::vector<uint64_t> closedStreams_;  // to leave the read index
    bool stopping_ = false;
    // When the last stream closed since memory was last handed back (steady clock, ms; 0:
    // none): the re-check thread hands it back once closes have paused, after the closed
    // connections' backlogs are freed.
    std::atomic<int64_t> trimDueSinceMs_{0};
    std::thread recheckThread_;
    struct ReadIndex;
    std::mutex recheckRun_;  // one re-check at a time; guards readIndex_
    std::unique_ptr<ReadIndex> readIndex_;
};

}  // namespace treedb
