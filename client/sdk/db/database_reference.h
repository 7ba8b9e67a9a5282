#pragma once
// A location in the realtime database, by slash path. Cheap to copy. Every
// operation returns an engine task (or delivers a listener callback) whose
// continuation runs on the main thread.
//
//   auto user = Database::defaultInstance().rootReference().child("Users").child(uid);
//   user.updateChildrenAsync({{"spins", 3}, {"tokens", 120}});
//   auto h = user.child("accessToken").addValueChangedListener([](auto& args) { ... });
//   user.child("accessToken").removeValueChangedListener(h);
#include <boost/json/value.hpp>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "engine/core/task.h"
#include "sdk/db/data_snapshot.h"
#include "sdk/db/database_error.h"

namespace sdk::db {

struct ValueChangedEventArgs {
    std::optional<DatabaseError> databaseError;  // set when the listener was cancelled
    DataSnapshot snapshot;
};
using ValueChangedHandler = std::function<void(const ValueChangedEventArgs&)>;

// Names one registered listener; stale once removed.
struct ListenerHandle {
    uint64_t id = 0;
    bool isValid() const { return id != 0; }
};

class DatabaseReference {
  public:
    DatabaseReference() = default;
    DatabaseReference(std::shared_ptr<detail::DatabaseCore> db, std::string path);

    // The reference at a relative path below this one ("a/b" walks two levels).
    DatabaseReference child(std::string_view relativePath) const;
    // The parent location (the root's parent is the root).
    DatabaseReference parent() const;
    DatabaseReference root() const;
    // The last key ("" for the root); the location as "a/b" ("" for the root).
    std::string key() const;
    const std::string& path() const { return path_; }
    bool isValid() const { return db_ != nullptr; }

    // Reads the value once.
    engine::Task<DataSnapshot> getValueAsync() const;
    // One atomic multi-key update below this location: keys are relative paths, null deletes,
    // other keys stay.
    engine::Task<void> updateChildrenAsync(
        const std::map<std::string, boost::json::value>& values) const;
    // The same atomic update, applied by the server now or not at all: it is never queued for
    // later, and the task faults when the server cannot be reached (the local view rolls back).
    // For changes the player must see settled at once (a cash-out's debit with its record).
    engine::Task<void> updateChildrenNowAsync(
        const std::map<std::string, boost::json::value>& values) const;
    // Replaces the whole value (null deletes).
    engine::Task<void> setValueAsync(boost::json::value value) const;
    // Replaces the whole value with parsed JSON text; faults when the text is not JSON.
    engine::Task<void> setRawJsonValueAsync(std::string_view json) const;
    engine::Task<void> removeValueAsync() const;

    // Calls handler with the current value right after registration (absent included),
    // then after every change at, above or below this location.
    ListenerHandle addValueChangedListener(ValueChangedHandler handler) const;
    // Stops the listener; no callback runs for it after this returns.
    void removeValueChangedListener(ListenerHandle handle) const;

    bool operator==(const DatabaseReference& o) const { return db_ == o.db_ && path_ == o.path_; }

  private:
    std::shared_ptr<detail::DatabaseCore> db_;
    std::string path_;  // "a/b"; "" for the root
};

}  // namespace sdk::db
