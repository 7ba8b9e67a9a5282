/*
 * Signs a player in with an account kept on this device, creating or adding accounts at the
 * sign-in service when needed. GoogleSignIn is a thin handle over GoogleState, which owns the
 * transport, the stored accounts with their secrets, and the id of the last account used. Service
 * calls run as transport tasks; a refused reply becomes an exception whose text carries a status
 * and a message, and parseSignInError can split that text again. A web client id has to be
 * configured before a sign-in starts, because each sign-in copies the configuration at its start
 * and faults without one.
 */
#include "sdk/auth/google_sign_in.h"

#include <cstring>
#include <filesystem>
#include <mutex>

#include "engine/core/log.h"
#include "sdk/auth/auth_transport.h"

namespace sdk::auth {

// These names are part of the fault text and parseSignInError matches them exactly. A new status
// needs its own case here: without one it would be written as "Error" and the real status would be
// lost.
const char* statusName(GoogleSignInStatus status) {
    switch (status) {
        case GoogleSignInStatus::Success:
            return "Success";
        case GoogleSignInStatus::SignInRequired:
            return "SignInRequired";
        case GoogleSignInStatus::InvalidAccount:
            return "InvalidAccount";
        case GoogleSignInStatus::NetworkError:
            return "NetworkError";
        case GoogleSignInStatus::InternalError:
            return "InternalError";
        case GoogleSignInStatus::DeveloperError:
            return "DeveloperError";
        case GoogleSignInStatus::Error:
            return "Error";
        case GoogleSignInStatus::Canceled:
            return "Canceled";
    }
    return "Error";
}

namespace {
// Written by signInErrorText and matched by parseSignInError, so both have to go on using this one
// constant.
const char* kErrorPrefix = "GoogleSignIn.SignInException: ";

// Throws text that is already in the signInErrorText form, so code further up passes it on as it
// is instead of wrapping it a second time.
[[noreturn]] void fail(GoogleSignInStatus status, const std::string& message) {
    throw std::runtime_error(signInErrorText(status, message));
}

// Sorts a failed reply into a status, testing the most specific cause first. A known code wins
// over the numeric status: WEAK_PASSWORD is InvalidAccount even with status 500. An unlisted code
// gives InternalError at 503 and Error at 400.
GoogleSignInStatus statusOf(const detail::CallReply& r) {
    if (r.networkError()) return GoogleSignInStatus::NetworkError;
    auto code = r.code();
    if (code == "INVALID_ACCOUNT" || code == "EMAIL_NOT_FOUND" || code == "INVALID_PASSWORD" ||
        code == "PASSWORD_NOT_SET" || code == "EMAIL_EXISTS" || code == "INVALID_EMAIL" ||
        code == "WEAK_PASSWORD" || code == "MISSING_PASSWORD")
        return GoogleSignInStatus::InvalidAccount;
    if (code == "MISSING_CLIENT_ID") return GoogleSignInStatus::DeveloperError;
    if (r.status >= 500) return GoogleSignInStatus::InternalError;
    return GoogleSignInStatus::Error;
}

// What the player reads for a refused call: the service's codes in the game's words.
std::string refusalMessage(const detail::CallReply& r) {
    auto code = r.code();
    if (code == "EMAIL_NOT_FOUND") return "No account uses this e-mail address";
    if (code == "INVALID_PASSWORD") return "The password is wrong";
    if (code == "PASSWORD_NOT_SET")
        return "This account has no password: sign in on the device that created it";
    if (code == "EMAIL_EXISTS")
        return "An account with this e-mail address exists: choose \"I have an account\" to "
               "sign in to it";
    if (code == "TOO_MANY_ATTEMPTS") return "Too many wrong passwords: " + r.message();
    // A code without wording of its own shows the service's message unchanged.
    return r.message();
}

[[noreturn]] void refuse(const detail::CallReply& r) { fail(statusOf(r), refusalMessage(r)); }

// Reads a string field from the device file. A missing key and a value of another type both give
// "", so callers test only for empty.
std::string str(const boost::json::object& o, const char* key) {
    auto* v = o.if_contains(key);
    return v && v->is_string() ? std::string(v->get_string()) : std::string();
}
}  // namespace

std::string signInErrorText(GoogleSignInStatus status, const std::string& message) {
    return std::string(kErrorPrefix) + statusName(status) + ": " + message;
}

// Undoes signInErrorText. For "GoogleSignIn.SignInException: InvalidAccount: The password is
// wrong" the prefix is cut off, the next ": " is at 14, the name is the 14 characters before it,
// and the message starts at 16. Text without the prefix, without a second separator or with an
// unknown name gives nullopt.
std::optional<SignInError> parseSignInError(const std::string& text) {
    std::string_view rest(text);
    if (rest.substr(0, std::strlen(kErrorPrefix)) != kErrorPrefix) return std::nullopt;
    rest.remove_prefix(std::strlen(kErrorPrefix));
    // The first separator ends the status name, so a message may contain ": " itself, as the one
    // for too many wrong passwords does.
    auto colon = rest.find(": ");
    if (colon == std::string_view::npos) return std::nullopt;
    std::string_view name = rest.substr(0, colon);
    // Tries the enumerators by number, which needs them to run without gaps from 0 and Canceled to
    // stay the last one.
    for (int s = 0; s <= static_cast<int>(GoogleSignInStatus::Canceled); ++s) {
        auto status = static_cast<GoogleSignInStatus>(s);
        if (name == statusName(status))
            return SignInError{status, std::string(rest.substr(colon + 2))};
    }
    return std::nullopt;
}

namespace detail {

// Holds the state behind a GoogleSignIn. mutex_ guards accounts_, lastAccount_, chooser_ and
// config_; transport_ and file_ are set in the constructor and not changed afterwards. The mutex
// is not recursive, so a method that holds it must not call list, find, keep or configuration. The
// object has to be owned by a shared_ptr: otherwise weak_from_this in signIn is empty and each
// choice made in the chooser ends as canceled.
class GoogleState : public std::enable_shared_from_this<GoogleState> {
  public:
    explicit GoogleState(const GoogleSignInOptions& options)
        : transport_(makeTransport(options.url, options.requestTimeoutSeconds)) {
        if (!options.deviceDir.empty()) {
            std::error_code ec;
            // With the error_code argument a folder that cannot be created does not throw out of
            // the constructor.
            std::filesystem::create_directories(options.deviceDir, ec);
            file_ = options.deviceDir + "/google-accounts.json";
        }
        auto saved = readDeviceFile(file_);
        if (auto* list = saved.if_contains("accounts"); list && list->is_array()) {
            for (auto& a : list->as_array()) {
                if (!a.is_object()) continue;
                auto& o = a.as_object();
                Stored s{{str(o, "accountId"), str(o, "email"), str(o, "displayName"),
                          str(o, "pictureUrl")},
                         str(o, "accountSecret")};
                // Signing in sends both the id and the secret, so an entry that lacks either is of
                // no use and is skipped. The next persist writes only accounts_, which also drops
                // the entry from the file.
                if (!s.account.accountId.empty() && !s.secret.empty()) accounts_.push_back(s);
            }
        }
        // This id is not checked against accounts_. If its entry was skipped above, signInSilently
        // faults with InvalidAccount when find comes back empty.
        lastAccount_ = str(saved, "lastAccountId");
    }

    // Calls on the worker use this object through a plain pointer: stop them before the rest goes.
    ~GoogleState() { transport_->stop(); }

    struct Stored {
        DeviceAccount account;
        std::string secret;
    };

    // The caller must hold mutex_: this reads accounts_ and lastAccount_ without locking, and
    // locking here would deadlock the callers. The whole state is written each time, not just the
    // change.
    void persist() {
        boost::json::array list;
        for (auto& s : accounts_)
            list.push_back({{"accountId", s.account.accountId},
                            {"email", s.account.email},
                            {"displayName", s.account.displayName},
                            {"pictureUrl", s.account.pictureUrl},
                            {"accountSecret", s.secret}});
        writeDeviceFile(file_, {{"accounts", list}, {"lastAccountId", lastAccount_}});
    }

    std::vector<DeviceAccount> list() {
        std::lock_guard lock(mutex_);
        std::vector<DeviceAccount> out;
        for (auto& s : accounts_) out.push_back(s.account);
        return out;
    }

    // Returns a copy, so the caller can use the secret during a slow service call without holding
    // the lock, even if keep replaces the entry meanwhile.
    std::optional<Stored> find(const std::string& accountId) {
        std::lock_guard lock(mutex_);
        for (auto& s : accounts_)
            if (s.account.accountId == accountId) return s;
        return std::nullopt;
    }

    // Blocking: creates the account at the service and keeps it on the device.
    DeviceAccount create(const std::string& email, const std::string& name,
                         const std::string& picture, const std::string& password) {
        boost::json::object args{{"email", email}, {"displayName", name}, {"photoUrl", picture}};
        // The argument is left out entirely when there is no password, so the service sees no
        // password rather than an empty one.
        if (!password.empty()) args["password"] = password;
        auto r = transport_->call("accounts.create", args);
        if (!r.ok()) refuse(r);
        Stored s{{r.text("accountId"), r.text("email"), r.text("displayName"), r.text("photoUrl")},
                 r.text("accountSecret")};
        // The reply's values are stored rather than the arguments, because the id and the secret
        // come from the service. lastAccount_ stays as it was; only a sign-in changes it.
        keep(s);
        return s.account;
    }

    // Keeps an account on the device (replacing what it knew of the same account).
    void keep(const Stored& s) {
        // Takes the lock itself, so callers must not hold it. A replaced account moves to the end
        // of the list: with A and B stored, keeping A again gives B, A. Fields are not merged, so
        // an empty one in the new entry replaces a filled one in the old.
        std::lock_guard lock(mutex_);
        std::erase_if(accounts_,
                      [&](const Stored& a) { return a.account.accountId == s.account.accountId; });
        accounts_.push_back(s);
        persist();
    }

    // Copies the token, auth code and e-mail only when the configuration asks for them; the others
    // stay "". With the default flags the user has an auth code and an e-mail but an empty
    // idToken.
    GoogleSignInUser userFrom(const detail::CallReply& r, const std::string& accountId,
                              const GoogleSignInConfiguration& config) {
        GoogleSignInUser user;
        user.userId = accountId;
        if (config.requestIdToken) user.idToken = r.text("idToken");
        if (config.requestAuthCode) user.authCode = r.text("serverAuthCode");
        if (config.requestEmail) user.email = r.text("email");
        user.displayName = r.text("displayName");
        user.imageUrl = r.text("photoUrl");
        return user;
    }

    // Blocking: adds an existing account to this device by its e-mail address and password.
    // The device keeps the secret the service hands out, never the password.
    GoogleSignInUser signInWithPassword(const std::string& email, const std::string& password,
                                        const GoogleSignInConfiguration& config) {
        if (config.webClientId.empty())
            fail(GoogleSignInStatus::DeveloperError, "No web client id is configured");
        auto r = transport_->call(
            "provider.signInWithPassword",
            {{"email", email}, {"password", password}, {"clientId", config.webClientId}});
        if (!r.ok()) refuse(r);
        const std::string accountId = r.text("accountId");
        keep({{accountId, r.text("email"), r.text("displayName"), r.text("photoUrl")},
              r.text("accountSecret")});
        {
            // keep has released the lock by now, so it can be taken again to record the last
            // account. This happens only after the service accepted the sign-in, so a refusal
            // leaves the earlier last account in place.
            std::lock_guard lock(mutex_);
            lastAccount_ = accountId;
            persist();
        }
        return userFrom(r, accountId, config);
    }

    // Blocking: the provider sign-in of a known account.
    GoogleSignInUser signInAccount(const std::string& accountId,
                                   const GoogleSignInConfiguration& config) {
        if (config.webClientId.empty())
            fail(GoogleSignInStatus::DeveloperError, "No web client id is configured");
        // Looks the secret up at the time of the call, so an account that create has just kept is
        // found as well.
        auto stored = find(accountId);
        if (!stored)
            fail(GoogleSignInStatus::InvalidAccount, "This device does not know the account");
        auto r = transport_->call("provider.signIn", {{"accountId", accountId},
                                                      {"accountSecret", stored->secret},
                                                      {"clientId", config.webClientId}});
        if (!r.ok()) refuse(r);
        {
            std::lock_guard lock(mutex_);
            lastAccount_ = accountId;
            persist();
        }
        return userFrom(r, accountId, config);
    }

    // Without a chooser, signs in the only stored account, and faults with SignInRequired when
    // there are none or several. With one, waits for its answer and then runs the service calls on
    // the transport. The configuration is copied before the chooser opens, so a configure call
    // made while the player is choosing affects only later sign-ins.
    engine::Task<GoogleSignInUser> signIn() {
        auto* self = this;
        std::weak_ptr<GoogleState> weak = weak_from_this();
        auto config = configuration();
        AccountChooser chooser;
        {
            // The chooser is copied under the lock but called after its release, so a picker that
            // asks for the accounts again does not deadlock.
            std::lock_guard lock(mutex_);
            chooser = chooser_;
        }
        auto accounts = list();
        if (!chooser) {
            if (accounts.size() != 1)
                return engine::Task<GoogleSignInUser>::fromError(
                    signInErrorText(GoogleSignInStatus::SignInRequired,
                                    accounts.empty() ? "No account on this device"
                                                     : "No account chooser to pick an account"));
            return transport_->run<GoogleSignInUser>([self, config, id = accounts[0].accountId] {
                return self->signInAccount(id, config);
            });
        }
        engine::TaskSource<GoogleSignInUser> result;
        // The callback holds only a weak pointer, so a picker left open does not keep this object
        // alive. If the object is gone when the answer arrives, the sign-in is canceled.
        chooser(accounts).then(
            [weak, config, result](const engine::Task<AccountChoice>& t) mutable {
                auto self = weak.lock();
                if (!self) {
                    result.setCanceled();
                    return;
                }
                if (t.isCanceled()) {
                    result.setCanceled();
                    return;
                }
                if (t.isFaulted()) {
                    // The chooser's error is plain text, so it gets the prefix and a status here.
                    // Errors from the service calls below already have them and are forwarded
                    // unchanged.
                    result.setError(signInErrorText(GoogleSignInStatus::Error, t.error()));
                    return;
                }
                AccountChoice choice = t.result();
                self->transport_
                    ->run<GoogleSignInUser>([self = self.get(), config, choice] {
                        // existingAccount is tested first, so a choice that sets it goes by e-mail
                        // and password even if accountId is filled too.
                        if (choice.existingAccount)
                            return self->signInWithPassword(choice.email, choice.password, config);
                        std::string id = choice.accountId;
                        // An empty id means a new account: it is created and kept first, then
                        // signed in like a known one. If that sign-in fails, the new account still
                        // stays on the device and can be chosen again.
                        if (id.empty())
                            id = self->create(choice.email, choice.displayName, choice.pictureUrl,
                                              choice.password)
                                     .accountId;
                        return self->signInAccount(id, config);
                    })
                    .then([result](const engine::Task<GoogleSignInUser>& u) mutable {
                        if (u.isCompleted())
                            result.setResult(u.result());
                        else if (u.isCanceled())
                            result.setCanceled();
                        else
                            result.setError(u.error());
                    });
            });
        return result.task();
    }

    engine::Task<GoogleSignInUser> signInSilently() {
        std::string last;
        {
            // The id is copied under the lock and the lock released, since configuration below
            // takes the same mutex.
            std::lock_guard lock(mutex_);
            last = lastAccount_;
        }
        if (last.empty())
            return engine::Task<GoogleSignInUser>::fromError(signInErrorText(
                GoogleSignInStatus::SignInRequired, "No account has signed in on this device"));
        auto* self = this;
        auto config = configuration();
        return transport_->run<GoogleSignInUser>(
            [self, config, last] { return self->signInAccount(last, config); });
    }

    // Clears only the last account id. The accounts and their secrets stay, so signIn can still
    // offer them, while signInSilently faults until another sign-in succeeds.
    void signOut() {
        std::lock_guard lock(mutex_);
        lastAccount_.clear();
        persist();
    }

    engine::Task<void> disconnect() {
        // The id has to be read before signOut clears it. The local sign-out then comes first and
        // holds even if the service refuses the request. The account itself stays in accounts_.
        std::string last;
        {
            std::lock_guard lock(mutex_);
            last = lastAccount_;
        }
        signOut();
        if (last.empty()) return engine::Task<void>::fromResult();
        auto stored = find(last);
        if (!stored) return engine::Task<void>::fromResult();
        auto* self = this;
        return transport_->run<void>([self, stored] {
            auto r = self->transport_->call(
                "provider.disconnect",
                {{"accountId", stored->account.accountId}, {"accountSecret", stored->secret}});
            if (!r.ok()) refuse(r);
        });
    }

    engine::Task<DeviceAccount> createAsync(const std::string& email, const std::string& name,
                                            const std::string& picture,
                                            const std::string& password) {
        auto* self = this;
        return transport_->run<DeviceAccount>([self, email, name, picture, password] {
            return self->create(email, name, picture, password);
        });
    }

    void setChooser(AccountChooser c) {
        std::lock_guard lock(mutex_);
        chooser_ = std::move(c);
    }
    void configure(const GoogleSignInConfiguration& c) {
        std::lock_guard lock(mutex_);
        config_ = c;
    }
    GoogleSignInConfiguration configuration() {
        std::lock_guard lock(mutex_);
        return config_;
    }

  private:
    std::shared_ptr<Transport> transport_;
    std::string file_;
    std::mutex mutex_;
    std::vector<Stored> accounts_;
    std::string lastAccount_;
    AccountChooser chooser_;
    GoogleSignInConfiguration config_;
};

}  // namespace detail

namespace {
// The configuration is kept beside the instance so that it can be set before an instance exists
// and is handed on to each replacement.
struct Defaults {
    std::mutex mutex;
    std::unique_ptr<GoogleSignIn> instance;
    GoogleSignInConfiguration configuration;
};
Defaults& defaults() {
    static Defaults d;
    return d;
}
}  // namespace

GoogleSignIn::GoogleSignIn(std::shared_ptr<detail::GoogleState> state) : state_(std::move(state)) {}
GoogleSignIn::~GoogleSignIn() = default;

GoogleSignIn& GoogleSignIn::defaultInstance() {
    auto& d = defaults();
    // Held while the instance is built and configured, so two first callers get the same one. The
    // order is this mutex and then the state's mutex_; GoogleState does not take this one.
    std::lock_guard lock(d.mutex);
    if (!d.instance) {
        d.instance = std::make_unique<GoogleSignIn>(
            std::make_shared<detail::GoogleState>(GoogleSignInOptions{}));
        d.instance->configure(d.configuration);
    }
    return *d.instance;
}

// Replaces the instance, so a reference from an earlier defaultInstance call must not be used
// afterwards. Accounts and chooser belong to the instance: the new one loads its accounts from
// options.deviceDir and needs its chooser set again.
void GoogleSignIn::configureDefault(const GoogleSignInOptions& options) {
    auto& d = defaults();
    std::lock_guard lock(d.mutex);
    d.instance = std::make_unique<GoogleSignIn>(std::make_shared<detail::GoogleState>(options));
    d.instance->configure(d.configuration);
}

// The new client starts with an empty configuration, and setConfiguration does not reach it. Call
// configure on it first, or its sign-ins fault with DeveloperError.
std::shared_ptr<GoogleSignIn> GoogleSignIn::open(const GoogleSignInOptions& options) {
    return std::make_shared<GoogleSignIn>(std::make_shared<detail::GoogleState>(options));
}

void GoogleSignIn::setConfiguration(const GoogleSignInConfiguration& configuration) {
    auto& d = defaults();
    std::lock_guard lock(d.mutex);
    d.configuration = configuration;
    if (d.instance) d.instance->configure(configuration);
}

// Returns what setConfiguration stored last. A configure call made directly on the default
// instance does not show here.
GoogleSignInConfiguration GoogleSignIn::configuration() {
    auto& d = defaults();
    std::lock_guard lock(d.mutex);
    return d.configuration;
}

void GoogleSignIn::configure(const GoogleSignInConfiguration& configuration) {
    state_->configure(configuration);
}
engine::Task<GoogleSignInUser> GoogleSignIn::signIn() { return state_->signIn(); }
engine::Task<GoogleSignInUser> GoogleSignIn::signInSilently() { return state_->signInSilently(); }
void GoogleSignIn::signOut() { state_->signOut(); }
engine::Task<void> GoogleSignIn::disconnect() { return state_->disconnect(); }
std::vector<DeviceAccount> GoogleSignIn::accounts() const { return state_->list(); }
engine::Task<DeviceAccount> GoogleSignIn::createAccountAsync(const std::string& email,
                                                             const std::string& displayName,
                                                             const std::string& pictureUrl,
                                                             const std::string& password) {
    return state_->createAsync(email, displayName, pictureUrl, password);
}
void GoogleSignIn::setAccountChooser(AccountChooser chooser) {
    state_->setChooser(std::move(chooser));
}

}  // namespace sdk::auth
