#pragma once
// The realtime database client. One process-wide default instance serves the
// game; tests open more (one per simulated device).
//
// Two backends behind one interface:
// - local: the tree database in this process (memory only, or a file);
// - remote: a `tarvolo serve` (or embedded) server over HTTP and event streams.
//   Writes show in the local view at once, wait in an on-device journal in
//   order while the server is unreachable (surviving restarts), and go out with
//   an idempotency id so a resend never applies twice. A write's task completes
//   on the server's acknowledgement, or faults on its refusal, and then the
//   local view rolls back. Listeners reconnect with back-off and resume.
#include <functional>
#include <memory>
#include <string>

#include "sdk/db/database_clock.h"
#include "sdk/db/database_reference.h"

namespace sdk::db {

// Where tokens for the remote backend come from (the sign-in service). Thread-safe.
class TokenSource {
  public:
    virtual ~TokenSource() = default;
    // The current id token ("" when signed out); cheap.
    virtual std::string currentToken() = 0;
    // A fresh id token after the server refused the current one; may block (network thread).
    virtual std::string refreshedToken() = 0;
};

struct DatabaseOptions {
    // "" = local backend in this process; "http://127.0.0.1:PORT" = remote.
    std::string url;
    // Local backend: its SQLite file ("" = memory only).
    std::string localFile;
    // Remote backend: folder for the journal of unsent writes and the cached values
    // ("" = keep them in memory only).
    std::string deviceDir;
    // Remote backend: reconnect delays grow from minBackoff to maxBackoff seconds.
    double minBackoffSeconds = 0.25;
    double maxBackoffSeconds = 30;
    // Remote backend: a request not answered in this many seconds counts as a network failure.
    double requestTimeoutSeconds = 15;
    // Remote backend: a write the server has not acknowledged this many seconds after it was
    // made, because the server cannot be reached, faults its task ("unreachable"), so callers
    // that wait on it get an answer in bounded time. The write itself stays queued and is sent
    // when the server is back.
    double unacknowledgedWriteSeconds = 20;
    // Remote backend, tests only: the clock the two delays above and the back-off go by, moved
    // by the test; null: the steady clock.
    std::shared_ptr<ManualDatabaseClock> clock;
};

class Database {
  public:
    // The process's default database (local, memory only, until configureDefault).
    static Database& defaultInstance();
    // Replaces the default database (listeners of the previous one stop).
    static void configureDefault(const DatabaseOptions& options);
    // The token source the default database (current and future) uses.
    static void setDefaultTokenSource(std::shared_ptr<TokenSource> source);
    // A separate database client (tests: a second device).
    static std::shared_ptr<Database> open(const DatabaseOptions& options,
                                          std::shared_ptr<TokenSource> tokens = nullptr);
    ~Database();

    DatabaseReference rootReference() const;
    DatabaseReference getReference(std::string_view path) const;

    // Remote backend: stop talking to the server (writes queue up) / start again now.
    void goOffline();
    void goOnline();
    // Remote backend: true while the server answers; the local backend is always connected.
    bool isConnected() const;
    // Remote backend: writes not yet acknowledged by the server.
    size_t pendingWriteCount() const;
    void setTokenSource(std::shared_ptr<TokenSource> source);

    explicit Database(std::shared_ptr<detail::DatabaseCore> core);

  private:
    std::shared_ptr<detail::DatabaseCore> core_;
};

}  // namespace sdk::db
