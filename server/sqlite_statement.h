#pragma once
// A prepared SQLite statement that finalises itself: bind parameters, step,
// read columns. Values only ever reach SQL through bind().
#include <sqlite3.h>

#include <cstdint>
#include <string>

namespace sqlitedb {

struct Stmt {
    sqlite3_stmt* s = nullptr;
    Stmt(sqlite3* db, const char* sql) { sqlite3_prepare_v2(db, sql, -1, &s, nullptr); }
    ~Stmt() { sqlite3_finalize(s); }
    Stmt(const Stmt&) = delete;
    Stmt& operator=(const Stmt&) = delete;
    Stmt& bind(int i, const std::string& v) {
        sqlite3_bind_text(s, i, v.data(), static_cast<int>(v.size()), SQLITE_TRANSIENT);
        return *this;
    }
    Stmt& bind(int i, int64_t v) {
        sqlite3_bind_int64(s, i, v);
        return *this;
    }
    // Steps once; true when it produced a row.
    bool row() { return s && sqlite3_step(s) == SQLITE_ROW; }
    // Steps once; true when the statement ran (done or a row).
    bool run() {
        if (!s) return false;
        int rc = sqlite3_step(s);
        return rc == SQLITE_DONE || rc == SQLITE_ROW;
    }
    std::string text(int i) {
        auto* p = sqlite3_column_text(s, i);
        return p ? std::string(reinterpret_cast<const char*>(p), sqlite3_column_bytes(s, i))
                 : std::string();
    }
    int64_t integer(int i) { return sqlite3_column_int64(s, i); }
};

}  // namespace sqlitedb
