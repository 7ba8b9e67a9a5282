/*
 * Keeps the operators' audit trail and the settled cash-out requests behind one SQLite connection.
 * open makes the connection and the tables and hands out a store only when both steps succeed, so
 * the other methods can rely on db_. Each of those takes mutex_, prepares one statement and binds
 * its values, and the reading ones turn rows into structs through two small helpers. The database
 * itself holds the main rules: triggers guard the audit rows, and a primary key admits one
 * settlement per player and day.
 */
#include "server/admin/admin_store.h"

#include <sqlite3.h>

#include "server/sqlite_statement.h"

namespace admin {

namespace {
using sqlitedb::Stmt;

// Runs at every open, so each CREATE carries IF NOT EXISTS and an existing file keeps its rows.
// With FULL, SQLite syncs the write-ahead log at each commit. AUTOINCREMENT does not hand out an
// old id again. settlements has no delete trigger, because unsettle must remove rows from it.
constexpr const char* kSchema = R"sql(
PRAGMA journal_mode=WAL;
PRAGMA synchronous=FULL;
CREATE TABLE IF NOT EXISTS audit(
  id INTEGER PRIMARY KEY AUTOINCREMENT, at INTEGER NOT NULL, operator TEXT NOT NULL,
  channel TEXT NOT NULL, action TEXT NOT NULL, target TEXT NOT NULL, detail TEXT NOT NULL);
CREATE TRIGGER IF NOT EXISTS audit_no_update BEFORE UPDATE ON audit
  BEGIN SELECT RAISE(ABORT, 'the audit log is append-only'); END;
CREATE TRIGGER IF NOT EXISTS audit_no_delete BEFORE DELETE ON audit
  BEGIN SELECT RAISE(ABORT, 'the audit log is append-only'); END;
CREATE TABLE IF NOT EXISTS settlements(
  uid TEXT NOT NULL, day TEXT NOT NULL, status TEXT NOT NULL, amount TEXT NOT NULL,
  operator TEXT NOT NULL, note TEXT NOT NULL, at INTEGER NOT NULL, PRIMARY KEY(uid, day));
)sql";

// Columns are read by position, so a SELECT that feeds this must list them in the field order of
// AuditEntry.
AuditEntry entryFrom(Stmt& s) {
    return {s.integer(0), s.integer(1), s.text(2), s.text(3), s.text(4), s.text(5), s.text(6)};
}
Settlement settlementFrom(Stmt& s) {
    return {s.text(0), s.text(1), s.text(2), s.text(3), s.text(4), s.text(5), s.integer(6)};
}
}  // namespace

std::string csvField(const std::string& text) {
    std::string t = text;
    // The apostrophe goes in before the quoting test, so both can apply: =1+1 becomes '=1+1
    // without quotes, while -5,2 becomes "'-5,2".
    if (!t.empty() &&
        (t[0] == '=' || t[0] == '+' || t[0] == '-' || t[0] == '@' || t[0] == '\t' || t[0] == '\r'))
        t = "'" + t;
    if (t.find_first_of(",\"\r\n") == std::string::npos) return t;
    std::string out = "\"";
    for (char c : t) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

std::unique_ptr<AdminStore> AdminStore::open(const std::string& file, std::string* error) {
    std::unique_ptr<AdminStore> store(new AdminStore());
    std::string name = file.empty() ? ":memory:" : file;
    if (sqlite3_open_v2(name.c_str(), &store->db_,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX,
                        nullptr) != SQLITE_OK) {
        // SQLite normally hands back a handle even when opening fails. The message must be copied
        // from it before the return, where store's destructor closes it.
        if (error) *error = "cannot open " + name + ": " + sqlite3_errmsg(store->db_);
        return nullptr;
    }
    sqlite3_busy_timeout(store->db_, 5000);
    char* why = nullptr;
    if (sqlite3_exec(store->db_, kSchema, nullptr, nullptr, &why) != SQLITE_OK) {
        if (error) *error = "cannot prepare " + name + ": " + (why ? why : "?");
        sqlite3_free(why);
        return nullptr;
    }
    return store;
}

AdminStore::~AdminStore() {
    if (db_) sqlite3_close_v2(db_);
}

bool AdminStore::append(AuditEntry& e, std::string* error) {
    // The lock also covers the calls after the insert: the error text and the last row id belong
    // to the connection, so another thread's statement could otherwise replace them.
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "INSERT INTO audit(at, operator, channel, action, target, detail) "
           "VALUES(?1, ?2, ?3, ?4, ?5, ?6)");
    s.bind(1, e.at).bind(2, e.operatorName).bind(3, e.channel).bind(4, e.action);
    s.bind(5, e.target).bind(6, e.detail);
    if (!s.run()) {
        if (error) *error = std::string("audit log not written: ") + sqlite3_errmsg(db_);
        return false;
    }
    e.id = sqlite3_last_insert_rowid(db_);
    return true;
}

std::vector<AuditEntry> AdminStore::recent(size_t limit, const std::string& target) const {
    std::lock_guard lock(mutex_);
    // An empty target turns the filter off. Otherwise u1 finds the target u1 and also u1/05 Mar
    // 2024, but not u10/05 Mar 2024, since the slash must follow.
    Stmt s(db_,
           "SELECT id, at, operator, channel, action, target, detail FROM audit "
           "WHERE ?1 = '' OR target = ?1 OR target LIKE ?1 || '/%' ORDER BY id DESC LIMIT ?2");
    s.bind(1, target).bind(2, static_cast<int64_t>(limit));
    std::vector<AuditEntry> out;
    while (s.row()) out.push_back(entryFrom(s));
    return out;
}

std::string AdminStore::csv() const {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT id, at, operator, channel, action, target, detail FROM audit ORDER BY id");
    std::string out = "id,at,operator,channel,action,target,detail\r\n";
    while (s.row()) {
        auto e = entryFrom(s);
        out += std::to_string(e.id) + "," + std::to_string(e.at) + "," + csvField(e.operatorName) +
               "," + csvField(e.channel) + "," + csvField(e.action) + "," + csvField(e.target) +
               "," + csvField(e.detail) + "\r\n";
    }
    return out;
}

std::optional<Settlement> AdminStore::settlement(const std::string& uid,
                                                 const std::string& day) const {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "SELECT uid, day, status, amount, operator, note, at FROM settlements "
           "WHERE uid = ?1 AND day = ?2");
    s.bind(1, uid).bind(2, day);
    if (!s.row()) return std::nullopt;
    return settlementFrom(s);
}

bool AdminStore::settle(const Settlement& st, std::string* error) {
    std::lock_guard lock(mutex_);
    // A plain INSERT, so the primary key decides: a second settlement for the same uid and day
    // fails here whatever the caller checked before. The extended error code tells that case from
    // other storage failures.
    Stmt s(db_,
           "INSERT INTO settlements(uid, day, status, amount, operator, note, at) "
           "VALUES(?1, ?2, ?3, ?4, ?5, ?6, ?7)");
    s.bind(1, st.uid).bind(2, st.day).bind(3, st.status).bind(4, st.amount);
    s.bind(5, st.operatorName).bind(6, st.note).bind(7, st.at);
    if (s.run()) return true;
    if (error)
        *error = sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_PRIMARYKEY
                     ? "This request was already settled"
                     : std::string("settlement not stored: ") + sqlite3_errmsg(db_);
    return false;
}

void AdminStore::unsettle(const std::string& uid, const std::string& day) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "DELETE FROM settlements WHERE uid = ?1 AND day = ?2");
    s.bind(1, uid).bind(2, day);
    s.run();
}

std::vector<Settlement> AdminStore::settlements(const std::string& uid) const {
    std::lock_guard lock(mutex_);
    Stmt s(db_,
           "SELECT uid, day, status, amount, operator, note, at FROM settlements "
           "WHERE ?1 = '' OR uid = ?1 ORDER BY at");
    s.bind(1, uid);
    std::vector<Settlement> out;
    while (s.row()) out.push_back(settlementFrom(s));
    return out;
}

}  // namespace admin
