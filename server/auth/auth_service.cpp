/*
 * Keeps accounts, users and refresh tokens in SQLite and turns an account sign-in into a session
 * in two steps. The provider methods check an account secret or password and hand out a provider
 * id token with a one-time code; signInWithIdp consumes both, finds or creates the user, and
 * returns this service's own id token and a refresh token. mutex_ guards the main connection, the
 * pending codes and the failure counts, while disabledMutex_ guards the in-memory set of blocked
 * users. The two locks are not held together, and observers run with neither held. verifyIdToken
 * works from the signing key and the blocked set, so token checks do not wait for storage writes
 * made under mutex_.
 */
#include "server/auth/auth_service.h"

#include <sqlite3.h>

#include <algorithm>
#include <boost/json.hpp>
#include <chrono>
#include <filesystem>

#include "server/auth/jwt.h"
#include "server/auth/password_hash.h"
#include "server/sqlite_statement.h"

namespace authsvc {

namespace {
// Both issuer names are written into "iss" when signing and compared when verifying, so changing
// one makes the tokens already handed out under it unacceptable.
const char* kProviderIssuer = "tarvolo-accounts";
const char* kIssuer = "tarvolo-auth";
// verifyIdToken reports a blocked user with this text and lookup compares against it to answer 403
// instead of 401, so both must use the same constant.
const char* kDisabledText = "the user account has been disabled";

using sqlitedb::Stmt;

// The limit counts bytes, not characters. The cast keeps UTF-8 bytes of 0x80 and above from
// turning negative and being taken for control characters where char is signed.
bool validText(const std::string& s, size_t max) {
    if (s.size() > max) return false;
    return std::none_of(s.begin(), s.end(),
                        [](char c) { return static_cast<unsigned char>(c) < 0x20; });
}

// A shape check only: exactly one @ with something on both sides and no space. "a@b" passes, while
// "@b", "a@" and "a@b@c" fail.
bool validEmail(const std::string& e) {
    auto at = e.find('@');
    return validText(e, 254) && at != std::string::npos && at > 0 && at + 1 < e.size() &&
           e.find('@', at + 1) == std::string::npos && e.find(' ') == std::string::npos;
}

// Applied to addresses before they are stored and before they are looked up, so "A@b" and "a@b"
// meet the same UNIQUE row. The inner cast is needed because tolower is undefined for negative
// values other than EOF.
std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// A user id in the shape hosted services use: 28 letters and digits.
std::string newUid() {
    // There are 62 characters here, and the modulus below must stay equal to that number.
    static const char* alphabet = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    // The argument counts bytes, so this gives 56 hex digits, two for each character of the id.
    // The pair "3f" is 63, and 63 % 62 = 1 picks 'B'.
    std::string hex = randomHex(28);
    std::string uid;
    for (size_t i = 0; i < 28; ++i)
        uid += alphabet[std::stoi(hex.substr(i * 2, 2), nullptr, 16) % 62];
    return uid;
}

// A claim that is absent or of another type reads as empty, so the comparisons with the expected
// issuer fail without a separate check.
std::string str(const boost::json::object& o, const char* key) {
    auto* v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}
// An absent or non-integer value reads as 0, which makes a token without a usable "exp" count as
// long expired.
int64_t num(const boost::json::object& o, const char* key) {
    auto* v = o.if_contains(key);
    return v && v->is_int64() ? v->get_int64() : 0;
}
}  // namespace

AuthService::AuthService(AuthOptions options) : options_(std::move(options)) {}

// Either handle can be null here, because open also destroys a service whose storage was only
// partly opened.
AuthService::~AuthService() {
    if (watchDb_) sqlite3_close(watchDb_);
    if (db_) sqlite3_close(db_);
}

// Token, code and back-off times all come from here, so a test clock in the options moves them
// together. The polling in refreshDisabled uses the steady clock instead and is not affected.
int64_t AuthService::now() const {
    if (options_.clock) return options_.clock();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

// Opening is split from construction so that a failure can be reported through *error. The
// constructor is private, which is why make_unique cannot be used.
std::unique_ptr<AuthService> AuthService::open(AuthOptions options, std::string* error) {
    std::unique_ptr<AuthService> s(new AuthService(std::move(options)));
    if (!s->openStorage(error)) return nullptr;
    return s;
}

// Runs once before the service is handed to a caller, so it uses the main connection without
// taking mutex_. On failure it returns at once and leaves closing the handles to the destructor.
bool AuthService::openStorage(std::string* error) {
    std::string file = ":memory:";
    if (!options_.dataDir.empty()) {
        std::error_code ec;
        std::filesystem::create_directories(options_.dataDir, ec);
        // The keys live beside the database because tokens must still verify after a restart.
        // Losing a key file invalidates the tokens signed with it, though not the stored accounts
        // or refresh tokens.
        auto provider = loadOrCreateKey(options_.dataDir + "/provider-signing.key", error);
        auto id = loadOrCreateKey(options_.dataDir + "/id-signing.key", error);
        if (!provider || !id) return false;
        providerKey_ = *provider;
        idKey_ = *id;
        file = options_.dataDir + "/auth.sqlite";
    } else {
        // Without a data folder the keys last as long as this object, just like the in-memory
        // database.
        providerKey_ = randomHex(32);
        idKey_ = randomHex(32);
    }
    // SQLite normally sets the handle even when opening fails, which is why the error text can be
    // read from it and the destructor still closes it.
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) {
        if (error) *error = "cannot open " + file + ": " + sqlite3_errmsg(db_);
        return false;
    }
    // WAL lets the watching connection read while this one writes, and FULL syncs each commit to
    // disk. IF NOT EXISTS makes the script harmless on later starts, but it does not alter a table
    // that is already there.
    const char* schema =
        "PRAGMA journal_mode=WAL; PRAGMA synchronous=FULL;"
        "CREATE TABLE IF NOT EXISTS accounts(account_id TEXT PRIMARY KEY, email TEXT UNIQUE NOT "
        "NULL,"
        " display_name TEXT, photo_url TEXT, secret_digest TEXT NOT NULL, created INTEGER);"
        "CREATE TABLE IF NOT EXISTS users(uid TEXT PRIMARY KEY, account_id TEXT UNIQUE NOT NULL,"
        " disabled INTEGER NOT NULL DEFAULT 0, created INTEGER);"
        "CREATE TABLE IF NOT EXISTS refresh_tokens(digest TEXT PRIMARY KEY, uid TEXT NOT NULL,"
        " created INTEGER);"
        "CREATE INDEX IF NOT EXISTS refresh_by_uid ON refresh_tokens(uid);"
        "CREATE TABLE IF NOT EXISTS device_secrets(digest TEXT PRIMARY KEY,"
        " account_id TEXT NOT NULL, created INTEGER);";
    char* msg = nullptr;
    if (sqlite3_exec(db_, schema, nullptr, nullptr, &msg) != SQLITE_OK) {
        if (error) *error = std::string("cannot prepare sign-in storage: ") + (msg ? msg : "");
        sqlite3_free(msg);
        return false;
    }
    sqlite3_busy_timeout(db_, 2000);
    // Accounts made before passwords existed get the column (without a password).
    bool hasPasswords = false;
    {
        Stmt columns(db_, "PRAGMA table_info(accounts)");
        while (columns.row()) hasPasswords = hasPasswords || columns.text(1) == "password_hash";
    }
    // The schema above has no password_hash column, so a brand-new database takes this step too,
    // not just an old one.
    if (!hasPasswords && sqlite3_exec(db_, "ALTER TABLE accounts ADD COLUMN password_hash TEXT",
                                      nullptr, nullptr, &msg) != SQLITE_OK) {
        if (error)
            *error = std::string("cannot add passwords to the accounts: ") + (msg ? msg : "");
        sqlite3_free(msg);
        return false;
    }
    // A second connection notices when another process (an operator tool) blocks a user.
    if (file != ":memory:" &&
        sqlite3_open_v2(file.c_str(), &watchDb_, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        if (error) *error = "cannot open " + file + " for reading";
        return false;
    }
    // Shorter than the 2 s of the main connection, because this wait happens inside a token check.
    if (watchDb_) sqlite3_busy_timeout(watchDb_, 200);
    // The starting set is read here, since the first look in refreshDisabled only records a
    // version number and loads nothing.
    Stmt d(db_, "SELECT uid FROM users WHERE disabled != 0");
    {
        std::lock_guard lock(disabledMutex_);
        while (d.row()) disabled_.insert(d.text(0));
        disabledCount_.store(disabled_.size(), std::memory_order_release);
    }
    return true;
}

// Polls SQLite's data_version at most once per 200 ms and reloads the blocked set when it has
// moved. The number changes on commits by other connections, and db_ is one of those, so ordinary
// sign-ins in this process also cause a reload. An in-memory service has no watching connection
// and depends on setDisabled alone.
void AuthService::refreshDisabled() const {
    if (!watchDb_) return;
    auto t = std::chrono::steady_clock::now();
    // Most checks come before the next look is due: they take no lock.
    if (t.time_since_epoch().count() < nextVersionCheck_.load(std::memory_order_relaxed)) return;
    std::vector<std::string> newlyDisabled;
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard lock(disabledMutex_);
        // Tested again under the lock: several threads may pass the unlocked test together, and
        // only the first should query. This also makes the relaxed load above sufficient, as a
        // stale value costs no more than taking the lock.
        if (t - lastVersionCheck_ < std::chrono::milliseconds(200)) return;
        lastVersionCheck_ = t;
        nextVersionCheck_.store((t + std::chrono::milliseconds(200)).time_since_epoch().count(),
                                std::memory_order_relaxed);
        Stmt v(watchDb_, "PRAGMA data_version");
        // A failed read keeps the current set. The next look is already scheduled, so it is tried
        // again after 200 ms rather than on each check.
        if (!v.row()) return;
        int64_t version = v.integer(0);
        if (version == dataVersion_) return;
        bool first = dataVersion_ < 0;
        // Recorded before the list is read, so a commit that lands in between shows up as a new
        // version next time instead of being missed.
        dataVersion_ = version;
        if (first) return;
        // This local hides the method now() for the rest of the block.
        std::unordered_set<std::string> now;
        Stmt d(watchDb_, "SELECT uid FROM users WHERE disabled != 0");
        while (d.row()) now.insert(d.text(0));
        // Compared before the swap to find who is new. With {a, b} in memory and {b, c} in
        // storage, c is reported to the observer and a is dropped without a call.
        for (auto& uid : now)
            if (!disabled_.count(uid)) newlyDisabled.push_back(uid);
        disabled_ = std::move(now);
        disabledCount_.store(disabled_.size(), std::memory_order_release);
        observer = disabledObserver_;
    }
    // Called after the lock is released, so an observer may call isDisabled or onUserDisabled
    // without deadlocking.
    if (observer)
        for (auto& uid : newlyDisabled) observer(uid);
}

// The count is stored with release after each change to the set and read here with acquire. While
// nobody is blocked, a check between two polls takes no lock.
bool AuthService::isDisabled(const std::string& uid) const {
    refreshDisabled();
    if (disabledCount_.load(std::memory_order_acquire) == 0) return false;  // mostly: no lock
    std::lock_guard lock(disabledMutex_);
    return disabled_.count(uid) != 0;
}

// Replaces any earlier observer. Callers copy it under the lock and run the copy, so a call
// already under way can still reach the old one after this returns.
void AuthService::onUserDisabled(std::function<void(const std::string& uid)> fn) {
    std::lock_guard lock(disabledMutex_);
    disabledObserver_ = std::move(fn);
}

// The caller must hold mutex_. Five wrong tries give 1 << 0 = 1 s, eight give 1 << 3 = 8 s, and
// fourteen give 1 << 9 = 512, cut to 300 s. Capping the exponent at 9 keeps the shift valid
// however high the count goes.
std::optional<Error> AuthService::throttled(const std::string& accountId) {
    auto it = failures_.find(accountId);
    if (it == failures_.end() || it->second.count < 5) return std::nullopt;
    // 1 s after the fifth wrong secret in a row, doubling to at most 5 minutes.
    int64_t wait = std::min<int64_t>(300, int64_t{1} << std::min(it->second.count - 5, 9));
    // Time is measured from the last counted failure. Attempts refused here are not counted, so
    // retrying early does not lengthen the wait.
    if (now() - it->second.last >= wait) return std::nullopt;
    return Error{429, "TOO_MANY_ATTEMPTS",
                 "Too many wrong attempts; try again in " + std::to_string(wait) + " s"};
}

// Account secrets and passwords share this count, so a success with either one clears the failures
// of both. The caller must hold mutex_.
void AuthService::noteSecret(const std::string& accountId, bool right) {
    if (right) {
        failures_.erase(accountId);
        return;
    }
    if (failures_.size() > 100'000) failures_.clear();  // bounded; forgetting only helps callers
    auto& f = failures_[accountId];
    ++f.count;
    f.last = now();
}

// Validates and hashes first, then takes the lock for the insert alone. Uniqueness is left to the
// UNIQUE constraint rather than a prior SELECT, so two simultaneous requests for one address
// cannot both succeed.
Result<NewAccount> AuthService::createAccount(const std::string& emailIn,
                                              const std::string& displayName,
                                              const std::string& photoUrl,
                                              const std::string& password) {
    std::string email = lower(emailIn);
    if (!validEmail(email))
        return Result<NewAccount>::fail(400, "INVALID_EMAIL", "The e-mail address is not valid");
    if (!validText(displayName, 256))
        return Result<NewAccount>::fail(400, "INVALID_DISPLAY_NAME",
                                        "The display name is not valid");
    // rfind with position 0 can match only at the start, so these are prefix tests. An empty
    // address is accepted and means no picture.
    if (!validText(photoUrl, 2048) || !(photoUrl.empty() || photoUrl.rfind("http://", 0) == 0 ||
                                        photoUrl.rfind("https://", 0) == 0))
        return Result<NewAccount>::fail(400, "INVALID_PHOTO_URL",
                                        "The picture address must be an http(s) address");
    std::string passwordHash;  // NULL in the table: no password
    if (!password.empty()) {
        if (auto problem = passwordProblem(password); !problem.empty())
            return Result<NewAccount>::fail(400, "WEAK_PASSWORD", problem);
        std::string why;
        auto hash = hashPassword(password, &why);  // slow on purpose: outside the lock
        if (!hash) return Result<NewAccount>::fail(500, "INTERNAL", why);
        passwordHash = *hash;
    }
    // The plain secret exists only in this reply; the table gets its digest, so it cannot be shown
    // again later.
    NewAccount out{{"acct-" + randomHex(12), email, displayName, photoUrl}, randomHex(32)};
    std::lock_guard lock(mutex_);
    Stmt s(
        db_,
        "INSERT INTO accounts(account_id, email, display_name, photo_url, secret_digest, created,"
        " password_hash) VALUES(?1, ?2, ?3, ?4, ?5, ?6, NULLIF(?7, ''))");
    s.bind(1, out.account.accountId).bind(2, email).bind(3, displayName).bind(4, photoUrl);
    s.bind(5, sha256Hex(out.accountSecret)).bind(6, now()).bind(7, passwordHash);
    if (!s.run()) {
        // The extended code tells a taken address from other failures: a clash on the primary key
        // account_id has a different code and is reported as 500.
        if (sqlite3_extended_errcode(db_) == SQLITE_CONSTRAINT_UNIQUE)
            return Result<NewAccount>::fail(409, "EMAIL_EXISTS",
                                            "An account with this e-mail address exists");
        return Result<NewAccount>::fail(500, "STORAGE", sqlite3_errmsg(db_));
    }
    return {out, {}};
}

// The caller must hold mutex_. The secret may be the one made with the account or one issued to a
// device by a password sign-in; the second table is consulted only when the first does not match.
Result<Account> AuthService::checkAccount(const std::string& accountId, const std::string& secret) {
    if (auto wait = throttled(accountId))
        return Result<Account>::fail(wait->status, wait->code, wait->message);
    Stmt s(
        db_,
        "SELECT email, display_name, photo_url, secret_digest FROM accounts WHERE account_id = ?1");
    s.bind(1, accountId);
    bool known = s.row();
    const std::string digest = sha256Hex(secret);
    bool right = known && s.text(3) == digest;
    if (known && !right) {
        Stmt d(db_, "SELECT 1 FROM device_secrets WHERE digest = ?1 AND account_id = ?2");
        d.bind(1, digest).bind(2, accountId);
        right = d.row();
    }
    // Unknown ids are not counted, so made-up account names do not fill the failure table. The
    // reply below is the same for an unknown account and a wrong secret.
    if (known) noteSecret(accountId, right);
    if (!right)
        return Result<Account>::fail(401, "INVALID_ACCOUNT",
                                     "Unknown account or wrong account secret");
    return {Account{accountId, s.text(0), s.text(1), s.text(2)}, {}};
}

Result<ProviderSignIn> AuthService::providerSignIn(const std::string& accountId,
                                                   const std::string& accountSecret,
                                                   const std::string& clientId) {
    if (clientId.empty())
        return Result<ProviderSignIn>::fail(400, "MISSING_CLIENT_ID", "No web client id");
    std::lock_guard lock(mutex_);
    auto account = checkAccount(accountId, accountSecret);
    if (!account.ok())
        return Result<ProviderSignIn>::fail(account.error.status, account.error.code,
                                            account.error.message);
    return {providerTokens(*account.value, clientId), {}};
}

// The caller must hold mutex_ because codes_ changes here. The code is bound to the account and
// client, and signInWithIdp checks both against the id token. Codes are kept in memory only, so a
// restart voids those not yet exchanged.
ProviderSignIn AuthService::providerTokens(const Account& account, const std::string& clientId) {
    int64_t t = now();
    boost::json::object claims{{"iss", kProviderIssuer},
                               {"aud", clientId},
                               {"sub", account.accountId},
                               {"email", account.email},
                               {"name", account.displayName},
                               {"picture", account.photoUrl},
                               {"iat", t},
                               {"exp", t + options_.idTokenSeconds},
                               {"nonce", randomHex(8)}};
    std::string code = randomHex(24);
    codes_[sha256Hex(code)] = {account.accountId, clientId, t + options_.authCodeSeconds};
    // Forget codes that expired unused.
    std::erase_if(codes_, [&](const auto& kv) { return kv.second.expiresAt < t; });
    return ProviderSignIn{account, signJwt(claims, providerKey_), code, {}};
}

// Works in three stages: read the account and its hash under the lock, check the password without
// it, then lock again to record the outcome and store a new device secret. Account and hash are
// copied out because the statement ends with the first stage.
Result<ProviderSignIn> AuthService::providerSignInWithPassword(const std::string& emailIn,
                                                               const std::string& password,
                                                               const std::string& clientId) {
    using R = Result<ProviderSignIn>;
    if (clientId.empty()) return R::fail(400, "MISSING_CLIENT_ID", "No web client id");
    const std::string email = lower(emailIn);
    if (!validEmail(email)) return R::fail(400, "INVALID_EMAIL", "The e-mail address is not valid");
    if (password.empty()) return R::fail(400, "MISSING_PASSWORD", "Enter the account's password");
    Account account;
    std::string storedHash;
    {
        std::lock_guard lock(mutex_);
        Stmt s(db_,
               "SELECT account_id, display_name, photo_url, password_hash FROM accounts"
               " WHERE email = ?1");
        s.bind(1, email);
        if (!s.row()) return R::fail(404, "EMAIL_NOT_FOUND", "No account uses this e-mail address");
        account = {s.text(0), email, s.text(1), s.text(2)};
        storedHash = s.text(3);
        if (storedHash.empty())
            return R::fail(403, "PASSWORD_NOT_SET",
                           "This account has no password; sign in on the device that created it");
        // Tested before the slow hash, so an account in its back-off is refused without that cost.
        if (auto wait = throttled(account.accountId))
            return R::fail(wait->status, wait->code, wait->message);
    }
    // Checking is slow on purpose: outside the lock, so other sign-ins go on meanwhile.
    const bool right = passwordMatches(storedHash, password);
    std::lock_guard lock(mutex_);
    noteSecret(account.accountId, right);
    if (!right) return R::fail(401, "INVALID_PASSWORD", "The password is wrong");
    // Each password sign-in adds a secret of its own, and those given to other devices keep
    // working.
    std::string secret = randomHex(32);
    Stmt d(db_, "INSERT INTO device_secrets(digest, account_id, created) VALUES(?1, ?2, ?3)");
    d.bind(1, sha256Hex(secret)).bind(2, account.accountId).bind(3, now());
    if (!d.run()) return R::fail(500, "STORAGE", sqlite3_errmsg(db_));
    auto out = providerTokens(account, clientId);
    out.accountSecret = std::move(secret);
    return {std::move(out), {}};
}

// Only refresh tokens go. The user row stays, so the account gets the same uid when it signs in
// again. Having no tokens to delete still counts as success.
Result<Done> AuthService::providerDisconnect(const std::string& accountId,
                                             const std::string& accountSecret) {
    std::lock_guard lock(mutex_);
    auto account = checkAccount(accountId, accountSecret);
    if (!account.ok())
        return Result<Done>::fail(account.error.status, account.error.code, account.error.message);
    Stmt s(db_,
           "DELETE FROM refresh_tokens WHERE uid IN (SELECT uid FROM users WHERE account_id = ?1)");
    s.bind(1, accountId);
    if (!s.run()) return Result<Done>::fail(500, "STORAGE", sqlite3_errmsg(db_));
    return {Done{}, {}};
}

// The caller must hold mutex_. A user whose account row is gone is also reported as missing,
// because of the inner join.
std::optional<Profile> AuthService::userByUid(const std::string& uid, bool* disabled) {
    Stmt s(db_,
           "SELECT a.email, a.display_name, a.photo_url, u.disabled FROM users u JOIN accounts a "
           "ON a.account_id = u.account_id WHERE u.uid = ?1");
    s.bind(1, uid);
    if (!s.row()) return std::nullopt;
    if (disabled) *disabled = s.integer(3) != 0;
    return Profile{uid, s.text(0), s.text(1), s.text(2)};
}

// Touches no storage: the caller has already stored or checked the refresh token. The random "jti"
// keeps two tokens issued to one user in the same second from being identical.
Result<Session> AuthService::issue(const Profile& user, std::string refreshToken) {
    int64_t t = now();
    boost::json::object claims{{"iss", kIssuer},
                               {"aud", "tarvolo"},
                               {"sub", user.uid},
                               {"user_id", user.uid},
                               {"email", user.email},
                               {"name", user.displayName},
                               {"iat", t},
                               {"exp", t + options_.idTokenSeconds},
                               {"jti", randomHex(8)}};
    return {
        Session{user, signJwt(claims, idKey_), std::move(refreshToken), options_.idTokenSeconds},
        {}};
}

// The signature, expiry and audience are checked before the lock is taken, since they need only
// the key and options. Code, user and refresh token are then handled under one hold of mutex_, so
// two exchanges cannot use the same code.
Result<Session> AuthService::signInWithIdp(const std::string& providerIdToken,
                                           const std::string& authCode) {
    std::string why;
    auto claims = verifyJwt(providerIdToken, providerKey_, &why);
    if (!claims || str(*claims, "iss") != kProviderIssuer)
        return Result<Session>::fail(400, "INVALID_IDP_RESPONSE",
                                     "The account's id token is not valid: " + why);
    int64_t t = now();
    if (num(*claims, "exp") < t)
        return Result<Session>::fail(400, "INVALID_IDP_RESPONSE",
                                     "The account's id token has expired");
    std::string audience = str(*claims, "aud");
    auto& allowed = options_.webClientIds;
    // An empty list of client ids accepts any audience; the code must still have been issued for
    // that same client.
    if (!allowed.empty() && std::find(allowed.begin(), allowed.end(), audience) == allowed.end())
        return Result<Session>::fail(400, "INVALID_IDP_RESPONSE",
                                     "The id token was issued for another client");
    std::string accountId = str(*claims, "sub");
    std::lock_guard lock(mutex_);
    auto code = codes_.find(sha256Hex(authCode));
    if (code == codes_.end() || code->second.accountId != accountId ||
        code->second.clientId != audience || code->second.expiresAt < t)
        return Result<Session>::fail(400, "INVALID_AUTH_CODE",
                                     "The server auth code is not valid for this account");
    // Spent before the storage steps, so a code cannot be used again even if a later step fails;
    // the caller then needs a new provider sign-in. A mismatch above does not spend it.
    codes_.erase(code);

    std::string uid;
    {
        Stmt s(db_, "SELECT uid, disabled FROM users WHERE account_id = ?1");
        s.bind(1, accountId);
        if (s.row()) {
            if (s.integer(1) != 0)
                return Result<Session>::fail(403, "USER_DISABLED",
                                             "The user account has been disabled");
            uid = s.text(0);
        }
    }
    // The first sign-in of an account creates its user. Later ones reuse the stored uid, which is
    // what keeps it stable.
    if (uid.empty()) {
        uid = newUid();
        Stmt s(db_, "INSERT INTO users(uid, account_id, created) VALUES(?1, ?2, ?3)");
        s.bind(1, uid).bind(2, accountId).bind(3, t);
        if (!s.run()) return Result<Session>::fail(500, "STORAGE", sqlite3_errmsg(db_));
    }
    auto user = userByUid(uid, nullptr);
    if (!user) return Result<Session>::fail(500, "STORAGE", "user record missing");
    std::string refreshToken = randomHex(32);
    Stmt s(db_, "INSERT INTO refresh_tokens(digest, uid, created) VALUES(?1, ?2, ?3)");
    s.bind(1, sha256Hex(refreshToken)).bind(2, uid).bind(3, t);
    if (!s.run()) return Result<Session>::fail(500, "STORAGE", sqlite3_errmsg(db_));
    return issue(*user, std::move(refreshToken));
}

// The refresh token is returned unchanged, so the device's stored copy stays good. Profile fields
// are read again, so the new id token carries the current ones.
Result<Session> AuthService::refresh(const std::string& refreshToken) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "SELECT uid FROM refresh_tokens WHERE digest = ?1");
    s.bind(1, sha256Hex(refreshToken));
    if (!s.row())
        return Result<Session>::fail(400, "INVALID_REFRESH_TOKEN",
                                     "The refresh token is not valid");
    bool disabled = false;
    auto user = userByUid(s.text(0), &disabled);
    if (!user) return Result<Session>::fail(400, "USER_NOT_FOUND", "The user no longer exists");
    if (disabled)
        return Result<Session>::fail(403, "USER_DISABLED", "The user account has been disabled");
    return issue(*user, refreshToken);
}

Result<Profile> AuthService::lookup(const std::string& idToken) {
    std::string why;
    // Must come before mutex_ is taken: the check may run the observer, which would deadlock if it
    // called back into a method that needs that lock.
    auto claims = verifyIdToken(idToken, &why);
    if (!claims && why == kDisabledText)
        return Result<Profile>::fail(403, "USER_DISABLED", "The user account has been disabled");
    if (!claims) return Result<Profile>::fail(401, "INVALID_ID_TOKEN", why);
    std::lock_guard lock(mutex_);
    bool disabled = false;
    // Reads the blocked flag again from storage, which catches a block made after the token check.
    auto user = userByUid(claims->uid, &disabled);
    if (!user) return Result<Profile>::fail(400, "USER_NOT_FOUND", "The user no longer exists");
    if (disabled)
        return Result<Profile>::fail(403, "USER_DISABLED", "The user account has been disabled");
    return {*user, {}};
}

// An unknown or already ended token also succeeds, so a repeated sign-out is harmless.
Result<Done> AuthService::signOut(const std::string& refreshToken) {
    std::lock_guard lock(mutex_);
    Stmt s(db_, "DELETE FROM refresh_tokens WHERE digest = ?1");
    s.bind(1, sha256Hex(refreshToken));
    if (!s.run()) return Result<Done>::fail(500, "STORAGE", sqlite3_errmsg(db_));
    return {Done{}, {}};
}

// Storage changes first, then the in-memory set, then the observer, so isDisabled already answers
// true when the observer runs. Unblocking does not bring back the deleted refresh tokens; the user
// has to sign in again.
Result<Done> AuthService::setDisabled(const std::string& uid, bool disabled) {
    {
        std::lock_guard lock(mutex_);
        Stmt s(db_, "UPDATE users SET disabled = ?2 WHERE uid = ?1");
        s.bind(1, uid).bind(2, int64_t(disabled ? 1 : 0));
        if (!s.run()) return Result<Done>::fail(500, "STORAGE", sqlite3_errmsg(db_));
        // SQLite counts matched rows even when the value stays the same, so blocking a user twice
        // is not a 404. It does call the observer again.
        if (sqlite3_changes(db_) == 0)
            return Result<Done>::fail(404, "USER_NOT_FOUND", "No such user");
        if (disabled) {
            Stmt r(db_, "DELETE FROM refresh_tokens WHERE uid = ?1");
            r.bind(1, uid);
            if (!r.run()) return Result<Done>::fail(500, "STORAGE", sqlite3_errmsg(db_));
        }
    }
    std::function<void(const std::string&)> observer;
    {
        std::lock_guard lock(disabledMutex_);
        if (disabled)
            disabled_.insert(uid);
        else
            disabled_.erase(uid);
        disabledCount_.store(disabled_.size(), std::memory_order_release);
        observer = disabledObserver_;
    }
    if (disabled && observer) observer(uid);
    return {Done{}, {}};
}

// The signature is checked before any claim is read. The blocked test comes last, so its poll of
// storage happens only for tokens that are otherwise valid.
std::optional<Claims> AuthService::verifyIdToken(const std::string& token,
                                                 std::string* error) const {
    auto claims = verifyJwt(token, idKey_, error);
    if (!claims) return std::nullopt;
    if (str(*claims, "iss") != kIssuer || str(*claims, "aud") != "tarvolo") {
        if (error) *error = "token was not issued by this service";
        return std::nullopt;
    }
    int64_t exp = num(*claims, "exp");
    if (exp < now()) {
        if (error) *error = "token expired";
        return std::nullopt;
    }
    std::string uid = str(*claims, "sub");
    if (isDisabled(uid)) {
        if (error) *error = kDisabledText;
        return std::nullopt;
    }
    return Claims{uid, exp};
}

}  // namespace authsvc
