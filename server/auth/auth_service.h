#pragma once
// The sign-in service: provider accounts (our stand-in for Google accounts),
// the credential exchange that turns a provider sign-in into a user of this
// application with a stable user id, id tokens (JWT, one hour) and refresh tokens.
//
// Secrets: the two signing keys (provider tokens, id tokens) are generated on first
// start into the data folder with mode 0600. Account secrets and refresh tokens are
// stored only as SHA-256 digests, passwords only as argon2id hashes.
//
// A device keeps an account secret for each account it uses (the secret made with the
// account, or one handed out by a password sign-in on another device), so it can sign
// the account in again without asking for the password.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

struct sqlite3;

namespace authsvc {

struct Error {
    int status = 0;    // the HTTP status it maps to
    std::string code;  // "INVALID_ID_TOKEN", "USER_DISABLED", ...
    std::string message;
};

template <class T>
struct Result {
    std::optional<T> value;
    Error error;
    bool ok() const { return value.has_value(); }
    static Result fail(int status, std::string code, std::string message) {
        return {std::nullopt, {status, std::move(code), std::move(message)}};
    }
};
struct Done {};

struct Account {
    std::string accountId, email, displayName, photoUrl;
};
struct NewAccount {
    Account account;
    std::string accountSecret;  // shown once; the device keeps it
};
struct ProviderSignIn {
    Account account;
    std::string idToken;         // signed by the provider for the requesting client
    std::string serverAuthCode;  // single use, short-lived
    std::string accountSecret;   // only from a password sign-in: this device's own secret
};
struct Profile {
    std::string uid, email, displayName, photoUrl;
};
struct Session {
    Profile user;
    std::string idToken;
    std::string refreshToken;
    int64_t expiresIn = 0;
};
struct Claims {
    std::string uid;
    int64_t expiresAt = 0;
};

struct AuthOptions {
    std::string dataDir;  // "" keeps accounts and keys in memory
    // Client ids whose provider tokens the exchange accepts (the web client id of the game).
    std::vector<std::string> webClientIds = {"tarvolo-web-client"};
    int64_t idTokenSeconds = 3600;
    int64_t authCodeSeconds = 300;
    std::function<int64_t()> clock;  // seconds since the epoch; system clock when empty
};

class AuthService {
  public:
    static std::unique_ptr<AuthService> open(AuthOptions options, std::string* error);
    ~AuthService();

    // A new provider account; e-mail addresses are unique. With a password (8 to 128
    // characters) the account can also be used on other devices (providerSignInWithPassword).
    Result<NewAccount> createAccount(const std::string& email, const std::string& displayName,
                                     const std::string& photoUrl, const std::string& password = "");
    // The provider's sign-in for the account: an id token for `clientId` and a server auth code.
    Result<ProviderSignIn> providerSignIn(const std::string& accountId,
                                          const std::string& accountSecret,
                                          const std::string& clientId);
    // The provider's sign-in by e-mail and password, from a device that does not know the
    // account yet: also hands out an account secret for that device. Refusals: unknown
    // e-mail (404 EMAIL_NOT_FOUND), an account without a password (403 PASSWORD_NOT_SET),
    // a wrong password (401 INVALID_PASSWORD, 429 after five in a row).
    Result<ProviderSignIn> providerSignInWithPassword(const std::string& email,
                                                      const std::string& password,
                                                      const std::string& clientId);
    // Revokes the application's access for the account: every refresh token of its user ends.
    Result<Done> providerDisconnect(const std::string& accountId, const std::string& accountSecret);
    // The credential exchange: a valid provider id token plus its unused auth code.
    Result<Session> signInWithIdp(const std::string& providerIdToken, const std::string& authCode);
    // A fresh id token for a refresh token (which stays valid).
    Result<Session> refresh(const std::string& refreshToken);
    // The user an id token belongs to, as stored now.
    Result<Profile> lookup(const std::string& idToken);
    // Ends a refresh token.
    Result<Done> signOut(const std::string& refreshToken);
    // Blocks or unblocks a user (operators). From its return a blocked user cannot sign in
    // or refresh, none of its id tokens is accepted, and its open streams are ended.
    Result<Done> setDisabled(const std::string& uid, bool disabled);
    // True when the user is blocked now (also by another process on the same data folder).
    bool isDisabled(const std::string& uid) const;
    // Runs fn(uid) on the disabling thread each time a user becomes blocked (one observer).
    void onUserDisabled(std::function<void(const std::string& uid)> fn);

    // The claims of a valid, unexpired id token of a user who is not blocked; nullopt with
    // *error otherwise. Thread-safe.
    std::optional<Claims> verifyIdToken(const std::string& token, std::string* error) const;
    int64_t now() const;

  private:
    explicit AuthService(AuthOptions options);
    bool openStorage(std::string* error);
    Result<Account> checkAccount(const std::string& accountId, const std::string& secret);
    // The provider's id token and a fresh auth code for a checked account (under mutex_).
    ProviderSignIn providerTokens(const Account& account, const std::string& clientId);
    Result<Session> issue(const Profile& user, std::string refreshToken);
    std::optional<Profile> userByUid(const std::string& uid, bool* disabled);
    // Reloads the blocked users when another connection changed the file; calls the observer.
    void refreshDisabled() const;
    // Wrong account secrets: refuses (429) while an account is in its back-off.
    std::optional<Error> throttled(const std::string& accountId);
    void noteSecret(const std::string& accountId, bool right);

    AuthOptions options_;
    std::string providerKey_, idKey_;
    mutable std::mutex mutex_;
    sqlite3* db_ = nullptr;
    struct Code {
        std::string accountId, clientId;
        int64_t expiresAt;
    };
    std::unordered_map<std::string, Code> codes_;  // by digest of the code
    struct Failures {
        int count = 0;
        int64_t last = 0;
    };
    std::unordered_map<std::string, Failures> failures_;  // wrong secrets by account

    // Blocked users, read on every token check without the storage lock.
    mutable std::mutex disabledMutex_;
    mutable std::unordered_set<std::string> disabled_;
    mutable int64_t dataVersion_ = -1;
    mutable std::chrono::steady_clock::time_point lastVersionCheck_{};
    // Read without the lock on every token check: when the next look at the storage is due
    // (steady clock ticks), and how many users are blocked (set under the lock).
    mutable std::atomic<std::chrono::steady_clock::rep> nextVersionCheck_{0};
    mutable std::atomic<size_t> disabledCount_{0};
    mutable sqlite3* watchDb_ = nullptr;  // only asks whether another process wrote
    std::function<void(const std::string&)> disabledObserver_;
};

}  // namespace authsvc
