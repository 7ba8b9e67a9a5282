#pragma once
// The back office's own records in SQLite: the audit log (append-only: the table
// refuses updates and deletes) and the settled cash-out requests, one row per player
// and day, which is what makes a second payment of one request impossible.
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct sqlite3;

namespace admin {

struct AuditEntry {
    int64_t id = 0;  // assigned on append, in order
    int64_t at = 0;  // seconds since the epoch
    std::string operatorName;
    std::string channel;  // "web" or "cli"
    std::string action;   // "login", "cashout.paid", "switch.set", ...
    std::string target;   // what it acted on: "uid/day", a switch key, an address
    std::string detail;   // values and the operator's note
};

struct Settlement {
    std::string uid, day, status, amount, operatorName, note;
    int64_t at = 0;
};

class AdminStore {
  public:
    // Opens or creates the file ("" keeps everything in memory); nullptr with *error.
    static std::unique_ptr<AdminStore> open(const std::string& file, std::string* error);
    ~AdminStore();

    // Appends the entry (its id set); false with *error when it cannot be stored.
    bool append(AuditEntry& entry, std::string* error);
    // The newest `limit` entries, newest first; only those naming `target` when it is set.
    std::vector<AuditEntry> recent(size_t limit, const std::string& target = "") const;
    // Every entry, oldest first, as CSV with a header line.
    std::string csv() const;

    std::optional<Settlement> settlement(const std::string& uid, const std::string& day) const;
    // Records the settlement; false when that request was already settled (or on a storage
    // failure, with *error).
    bool settle(const Settlement& s, std::string* error);
    // Takes back a settlement whose status could not be written to the player's record.
    void unsettle(const std::string& uid, const std::string& day);
    std::vector<Settlement> settlements(const std::string& uid = "") const;

  private:
    AdminStore() = default;
    mutable std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

// One CSV field: quoted when needed; a leading = + - @ (what a spreadsheet would run as a
// formula) is escaped with an apostrophe.
std::string csvField(const std::string& text);

}  // namespace admin
