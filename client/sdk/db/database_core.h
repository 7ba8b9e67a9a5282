#pragma once
// Internal: what a database backend provides. The local and remote backends
// implement it; the public classes forward to it. Callbacks and task
// continuations reach the game on the main thread.
#include <boost/json/value.hpp>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "engine/core/task.h"
#include "sdk/db/database_error.h"

namespace sdk::db {
class TokenSource;
}

namespace sdk::db::detail {

enum class WriteKind { Set, Update };

class DatabaseCore : public std::enable_shared_from_this<DatabaseCore> {
  public:
    using ListenFn =
        std::function<void(const std::optional<DatabaseError>&, const boost::json::value&)>;
    virtual ~DatabaseCore() = default;
    // path is "a/b" with valid keys (checked by the caller).
    virtual engine::Task<boost::json::value> read(const std::string& path) = 0;
    // Set: body is the new value; Update: body is an object of relative path -> value.
    virtual engine::Task<void> write(WriteKind kind, const std::string& path,
                                     boost::json::value body) = 0;
    // The same write, but it must reach the server now: it is tried once, never kept for later,
    // and faults when the server cannot be reached. The local backend has no server to miss.
    virtual engine::Task<void> writeNow(WriteKind kind, const std::string& path,
                                        boost::json::value body) {
        return write(kind, path, std::move(body));
    }
    // fn runs on the main thread: the current value, then each change; an error ends it.
    virtual uint64_t listen(const std::string& path, ListenFn fn) = 0;
    virtual void unlisten(uint64_t id) = 0;
    virtual void goOffline() {}
    virtual void goOnline() {}
    virtual bool isConnected() const { return true; }
    virtual size_t pendingWriteCount() const { return 0; }
    virtual void setTokenSource(std::shared_ptr<TokenSource>) {}
    // Stops background work; pending callbacks are dropped.
    virtual void shutdown() {}
};

std::shared_ptr<DatabaseCore> makeLocalCore(const std::string& file, std::string* error);

}  // namespace sdk::db::detail
