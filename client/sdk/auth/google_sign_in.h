#pragma once
// The Google-account sign-in client stand-in. The device keeps the accounts it
// has used; signIn() asks the account chooser (the game's picker screen, or a
// script in tests) to pick one of them or to create a new one, then gets an id
// token and a server auth code for the configured web client id.
//
//   GoogleSignIn::setConfiguration({.webClientId = id, .requestIdToken = true});
//   GoogleSignIn::defaultInstance().signIn().then([](const engine::Task<GoogleSignInUser>& t)
//   {...});
//
// A failed sign-in faults its task with signInErrorText(status, message); parseSignInError
// turns that text back into the status and the message (a sentence the player can read,
// for refusals such as a wrong password or an e-mail address already in use). A dismissed
// chooser cancels it.
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "engine/core/task.h"

namespace sdk::auth {

namespace detail {
class GoogleState;
}

struct GoogleSignInConfiguration {
    std::string webClientId;
    bool requestIdToken = false;
    bool requestAuthCode = true;
    bool requestEmail = true;
    bool useGameSignIn = false;
    bool forceTokenRefresh = false;
};

struct GoogleSignInUser {
    std::string userId;  // the account id
    std::string idToken;
    std::string authCode;
    std::string email;
    std::string displayName;
    std::string imageUrl;
};

enum class GoogleSignInStatus {
    Success,
    SignInRequired,
    InvalidAccount,
    NetworkError,
    InternalError,
    DeveloperError,
    Error,
    Canceled,
};
const char* statusName(GoogleSignInStatus status);

struct SignInError {
    GoogleSignInStatus status = GoogleSignInStatus::Error;
    std::string message;
};
// The fault text of a failed sign-in: "GoogleSignIn.SignInException: <status>: <message>".
std::string signInErrorText(GoogleSignInStatus status, const std::string& message);
// The status and message inside a fault text made by signInErrorText; nullopt for other texts.
std::optional<SignInError> parseSignInError(const std::string& text);

// An account this device knows.
struct DeviceAccount {
    std::string accountId;
    std::string email;
    std::string displayName;
    std::string pictureUrl;
};

// What the chooser answers: an account this device knows, a new account to create, or an
// existing account to add to this device by its e-mail address and password.
struct AccountChoice {
    std::string accountId;  // set to use a known account
    std::string email;      // else: create an account with these (or sign in to it)
    std::string displayName;
    std::string pictureUrl;
    std::string password;          // the new account's password, or the existing account's
    bool existingAccount = false;  // sign in to the account of `email` with `password`
};
using AccountChooser =
    std::function<engine::Task<AccountChoice>(const std::vector<DeviceAccount>&)>;

struct GoogleSignInOptions {
    std::string url;        // "" = the in-process sign-in service
    std::string deviceDir;  // keeps the device's accounts ("" = memory only)
    double requestTimeoutSeconds = 15;
};

class GoogleSignIn {
  public:
    static GoogleSignIn& defaultInstance();
    static void configureDefault(const GoogleSignInOptions& options);
    static std::shared_ptr<GoogleSignIn> open(const GoogleSignInOptions& options);
    // The configuration of the default instance (the game sets it before signIn).
    static void setConfiguration(const GoogleSignInConfiguration& configuration);
    static GoogleSignInConfiguration configuration();

    void configure(const GoogleSignInConfiguration& configuration);
    // Picks an account through the chooser and signs it in.
    engine::Task<GoogleSignInUser> signIn();
    // Signs in the last account used on this device without asking; faults (SignInRequired)
    // when there is none.
    engine::Task<GoogleSignInUser> signInSilently();
    // Forgets which account was last used (the next signIn asks again).
    void signOut();
    // signOut, and revokes the game's access to the account at the service.
    engine::Task<void> disconnect();

    std::vector<DeviceAccount> accounts() const;
    // Creates a provider account and keeps it on this device. With a password the account
    // can be added to other devices too.
    engine::Task<DeviceAccount> createAccountAsync(const std::string& email,
                                                   const std::string& displayName,
                                                   const std::string& pictureUrl,
                                                   const std::string& password = "");
    // The account picker; without one, signIn uses the only known account or faults.
    void setAccountChooser(AccountChooser chooser);

    explicit GoogleSignIn(std::shared_ptr<detail::GoogleState> state);
    ~GoogleSignIn();

  private:
    std::shared_ptr<detail::GoogleState> state_;
};

}  // namespace sdk::auth
