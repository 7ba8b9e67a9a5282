/*
 * Keeps long links in SQLite under random ids and serves them through two routes that share one
 * store. The POST handler checks the bearer token, then the form's link, and inserts it under a
 * fresh id; the GET handler checks the shape of the id before it looks the link up and redirects.
 * Both handlers hold the store by shared pointer, so the database stays open until the last of
 * them is gone. The auth service is held by reference and must outlive the routes.
 */
#include "server/links/link_service.h"

#include <spdlog/spdlog.h>
#include <sqlite3.h>

#include <mutex>

#include "server/auth/auth_service.h"
#include "server/auth/jwt.h"

namespace server {
namespace {

constexpr size_t kMaxLinkLength = 2048;

class LinkStore {
  public:
    // A failed open can still leave a handle behind, so the handle is closed whenever there is
    // one, not just after success.
    ~LinkStore() {
        if (db_) sqlite3_close(db_);
    }
    // Must succeed before add() or find() is called. It takes no lock, because the store isn't
    // shared with the handlers until it has returned.
    bool open(const std::string& file, std::string* error) {
        if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
            if (error) *error = "cannot open " + file + ": " + sqlite3_errmsg(db_);
            return false;
        }
        // A statement that meets another connection's lock retries for up to 5000 ms before it
        // fails as busy.
        sqlite3_busy_timeout(db_, 5000);
        char* msg = nullptr;
        if (sqlite3_exec(db_,
                         "PRAGMA journal_mode=WAL; CREATE TABLE IF NOT EXISTS links(id TEXT "
                         "PRIMARY KEY, long_link TEXT NOT NULL, owner TEXT NOT NULL)",
                         nullptr, nullptr, &msg) != SQLITE_OK) {
            if (error) *error = std::string("cannot prepare the link store: ") + (msg ? msg : "");
            sqlite3_free(msg);
            return false;
        }
        return true;
    }
    // False covers an id that is already taken, which the primary key refuses, as well as other
    // failures of the insert; the caller answers either by trying again with a new id.
    bool add(const std::string& id, const std::string& longLink, const std::string& owner) {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, "INSERT INTO links(id, long_link, owner) VALUES(?1, ?2, ?3)", -1,
                           &s, nullptr);
        sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 2, longLink.c_str(), -1, SQLITE_TRANSIENT);
        sqlite3_bind_text(s, 3, owner.c_str(), -1, SQLITE_TRANSIENT);
        const bool ok = sqlite3_step(s) == SQLITE_DONE;
        sqlite3_finalize(s);
        return ok;
    }
    // Returns "" for an unknown id. That can't be confused with a stored link, since the POST
    // route refuses empty ones.
    std::string find(const std::string& id) {
        std::lock_guard lock(mutex_);
        sqlite3_stmt* s = nullptr;
        sqlite3_prepare_v2(db_, "SELECT long_link FROM links WHERE id = ?1", -1, &s, nullptr);
        sqlite3_bind_text(s, 1, id.c_str(), -1, SQLITE_TRANSIENT);
        std::string out;
        if (sqlite3_step(s) == SQLITE_ROW)
            out = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        sqlite3_finalize(s);
        return out;
    }

  private:
    std::mutex mutex_;
    sqlite3* db_ = nullptr;
};

bool isWebAddress(const std::string& link) {
    return link.rfind("https://", 0) == 0 || link.rfind("http://", 0) == 0;
}

// The address the caller reached us by, for the short link it gets back.
std::string base(const httpsrv::Request& r) {
    std::string host = r.header("host");
    if (host.empty()) host = "127.0.0.1";
    // Anything but exactly "https", a missing header included, becomes "http", so the short link
    // has one of these two schemes.
    std::string scheme = r.header("x-forwarded-proto");
    if (scheme != "https") scheme = "http";
    return scheme + "://" + host;
}

}  // namespace

bool installLinkService(httpsrv::Router& router, authsvc::AuthService& auth,
                        const std::string& dataDir, std::string* error) {
    auto store = std::make_shared<LinkStore>();
    if (!store->open(dataDir + "/links.sqlite", error)) return false;

    router.addSync("POST", "/l/shortLinks", [store, &auth](const httpsrv::Request& r) {
        std::string token = r.header("authorization");
        if (token.rfind("Bearer ", 0) != 0)
            return httpsrv::Response::error(401, "Sign in to make a link");
        std::string why;
        auto claims = auth.verifyIdToken(token.substr(7), &why);
        if (!claims) return httpsrv::Response::error(401, "Invalid id token: " + why);
        auto form = r.form();
        const std::string longLink = form["longLink"];
        // Only web addresses: the service must not hand out links to anything else.
        if (longLink.empty() || longLink.size() > kMaxLinkLength || !isWebAddress(longLink))
            return httpsrv::Response::error(400, "longLink must be an http or https address");
        for (int attempt = 0; attempt < 3; ++attempt) {
            // The GET route accepts ids of exactly 24 hex digits, two for each of these 12 bytes;
            // change both numbers together.
            const std::string id = authsvc::randomHex(12);
            if (!store->add(id, longLink, claims->uid)) continue;
            return httpsrv::Response::json(200, {{"shortLink", base(r) + "/l/" + id}});
        }
        return httpsrv::Response::error(500, "No link could be stored");
    });
    router.addSync("GET", "/l/*", [store](const httpsrv::Request& r) {
        // The route's pattern guarantees the three characters of "/l/", so "/l/ab" gives "ab",
        // which then fails the length test without a query.
        const std::string id = r.path.substr(3);
        const bool wellFormed =
            id.size() == 24 && id.find_first_not_of("0123456789abcdef") == std::string::npos;
        const std::string longLink = wellFormed ? store->find(id) : std::string();
        if (longLink.empty()) return httpsrv::Response::error(404, "No such link");
        httpsrv::Response reply = httpsrv::Response::text(302, "Redirecting to " + longLink);
        reply.headers.emplace_back("Location", longLink);
        return reply;
    });
    return true;
}

}  // namespace server
