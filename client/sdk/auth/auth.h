#pragma once
// The sign-in service client: the signed-in user of this device, the exchange of
// a Google-account credential for a user of the game, id tokens for the other
// services. The current user is kept on the device, so the next start resumes it.
//
//   auto& auth = Auth::defaultInstance();
//   auth.signInWithCredentialAsync(GoogleAuthProvider::getCredential(idToken, authCode))
//       .then([](const engine::Task<User>& t) { ... t.result().userId() ... });
//   if (auto user = auth.currentUser()) user->tokenAsync(true);
//
// Every call returns an engine task whose continuation runs on the main thread.
#include <memory>
#include <optional>
#include <string>

#include "engine/core/task.h"

namespace sdk::db {
class TokenSource;
}

namespace authsvc {
class AuthService;
}

namespace sdk::auth {

// The sign-in service that the in-process clients (url "") of this process talk to: `service`
// (one of a server this process runs, whose other services then accept their id tokens) or,
// with nullptr, the process's own in-memory service. Set it before those clients sign in;
// the service must outlive its use.
void useInProcessService(authsvc::AuthService* service);

namespace detail {
class AuthState;
}

enum class DependencyStatus {
    Available,
    UnavailableDisabled,
    UnavailableInvalid,
    UnavailableMissing,
    UnavailablePermission,
    UnavailableUpdateRequired,
    UnavailableUpdating,
    UnavailableOther,
};

// A provider credential: the Google account's id token and its server auth code.
struct Credential {
    std::string provider = "google.com";
    std::string idToken;
    std::string accessToken;  // the server auth code
};

struct GoogleAuthProvider {
    static Credential getCredential(std::string idToken, std::string accessToken) {
        return Credential{"google.com", std::move(idToken), std::move(accessToken)};
    }
};

// The signed-in user's profile, with calls that act on that user.
class User {
  public:
    User() = default;
    const std::string& userId() const { return userId_; }
    const std::string& displayName() const { return displayName_; }
    const std::string& email() const { return email_; }
    const std::string& photoUrl() const { return photoUrl_; }
    bool isValid() const { return !userId_.empty(); }

    // Fetches the profile from the service again (faults when the user was disabled or removed).
    engine::Task<void> reloadAsync() const;
    // The user's id token; a cached one unless it is close to expiry or forceRefresh is set.
    engine::Task<std::string> tokenAsync(bool forceRefresh) const;

  private:
    friend class detail::AuthState;
    // Not owning: a user travels through task results, which may be dropped on a worker
    // thread, and must never be what keeps the sign-in client (and its worker) alive.
    std::weak_ptr<detail::AuthState> state_;
    std::string userId_, displayName_, email_, photoUrl_;
};

struct AuthOptions {
    // "" = the sign-in service inside this process; "http://127.0.0.1:PORT" = a server.
    std::string url;
    // Folder that keeps the current user between starts ("" = memory only).
    std::string deviceDir;
    double requestTimeoutSeconds = 15;
};

class Auth {
  public:
    // The process's default instance (in-process service, nothing kept, until configureDefault).
    static Auth& defaultInstance();
    // Replaces the default instance; the default database then takes its tokens from it.
    static void configureDefault(const AuthOptions& options);
    // A separate instance (tests: a second device).
    static std::shared_ptr<Auth> open(const AuthOptions& options);
    // Checks that the sign-in and database clients can be used; completes with the answer.
    static engine::Task<DependencyStatus> checkAndFixDependenciesAsync();

    // The signed-in user, or nullopt.
    std::optional<User> currentUser() const;
    engine::Task<User> signInWithCredentialAsync(const Credential& credential);
    // Forgets the current user on this device and ends its refresh token.
    void signOut();
    // The service answers (Available) or not.
    engine::Task<DependencyStatus> checkDependenciesAsync() const;
    // Token source for database clients (follows this instance's current user).
    std::shared_ptr<db::TokenSource> tokenSource() const;

    explicit Auth(std::shared_ptr<detail::AuthState> state);
    ~Auth();

  private:
    std::shared_ptr<detail::AuthState> state_;
};

// SHA-256 of the text as 64 lower-case hexadecimal digits ("" for "").
std::string sha256Hex(std::string_view text);

}  // namespace sdk::auth
