/*
 * Keeps one signed-in session per Auth instance and turns it into users, id tokens and database
 * token sources. Auth forwards to a shared AuthState, which sends its requests through a Transport
 * and stores the replies in a session guarded by a mutex. Jobs given to the transport may run at
 * once on the calling thread or later on a worker, so that mutex must not be held when one is
 * started. User and Tokens hold the state weakly and stop working once it is gone. The default
 * instance also registers its token source with the database client.
 */
#include "sdk/auth/auth.h"

#include <chrono>
#include <filesystem>
#include <mutex>

#include "engine/core/log.h"
#include "sdk/auth/auth_transport.h"
#include "sdk/db/database.h"
#include "server/auth/jwt.h"

namespace sdk::auth {

namespace detail {

namespace {
int64_t nowSeconds() {
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}
// A cached id token is renewed when less than this many seconds of it remain.
constexpr int64_t kRenewMargin = 300;
}  // namespace

// Must be owned by a shared_ptr, because userOf calls shared_from_this; for the same reason userOf
// cannot be used in the constructor. mutex_ guards session_ and the device file written from it.
class AuthState : public std::enable_shared_from_this<AuthState> {
  public:
    AuthState(const AuthOptions& options)
        : transport_(makeTransport(options.url, options.requestTimeoutSeconds)) {
        if (!options.deviceDir.empty()) {
            std::error_code ec;
            std::filesystem::create_directories(options.deviceDir, ec);
            file_ = options.deviceDir + "/signed-in-user.json";
        }
        auto saved = readDeviceFile(file_);
        session_.uid = str(saved, "uid");
        session_.email = str(saved, "email");
        session_.displayName = str(saved, "displayName");
        session_.photoUrl = str(saved, "photoUrl");
        session_.refreshToken = str(saved, "refreshToken");
        // The id token is not kept on disk, so a saved user without a refresh token could never
        // obtain one. Such a record is dropped whole and the device starts signed out.
        if (session_.refreshToken.empty()) session_ = {};
    }

    // Calls on the worker use this object through a plain pointer: stop them before the rest goes.
    ~AuthState() { transport_->stop(); }

    struct Session {
        std::string uid, email, displayName, photoUrl, idToken, refreshToken;
        int64_t expiresAt = 0;
    };

    std::optional<User> current() {
        std::lock_guard lock(mutex_);
        if (session_.uid.empty()) return std::nullopt;
        return userOf(session_);
    }

    // Copies the profile, so a User already handed out does not change after a reload; ask for the
    // current user again to see new values. The caller holds mutex_ when s is session_.
    User userOf(const Session& s) {
        User u;
        u.state_ = shared_from_this();
        u.userId_ = s.uid;
        u.displayName_ = s.displayName;
        u.email_ = s.email;
        u.photoUrl_ = s.photoUrl;
        return u;
    }

    engine::Task<User> signIn(const Credential& credential) {
        auto* self = this;
        return transport_->run<User>([self, credential] {
            auto r = self->transport_->call(
                "signInWithIdp",
                {{"idToken", credential.idToken}, {"authCode", credential.accessToken}});
            if (!r.ok()) throw std::runtime_error(r.message());
            // Taken only after the blocking call, so current() and currentToken() do not wait for
            // the service. It is held over both steps so that the returned user is the one just
            // adopted.
            std::lock_guard lock(self->mutex_);
            self->adopt(r);
            return self->userOf(self->session_);
        });
    }

    // Takes the session of a successful signInWithIdp or token reply; caller holds mutex_.
    void adopt(const CallReply& r) {
        // Each field is overwritten, a missing one with "", so a token reply has to carry the
        // profile and a refresh token as well as the id token.
        session_.uid = r.text("uid");
        session_.email = r.text("email");
        session_.displayName = r.text("displayName");
        session_.photoUrl = r.text("photoUrl");
        session_.idToken = r.text("idToken");
        session_.refreshToken = r.text("refreshToken");
        auto* e = r.body.if_contains("expiresIn");
        // Turns a lifetime into a point in time: 3600 received at second 1000 gives 4600. Without
        // an integer lifetime the token counts as expired now, and the next tokenFor renews it.
        session_.expiresAt = nowSeconds() + (e && e->is_int64() ? e->get_int64() : 0);
        persist();
    }

    // Makes the device file match session_: no uid removes the file, otherwise it is rewritten.
    // The id token and its expiry are left out, so the first tokenFor after a restart goes to the
    // service. The caller holds mutex_, except that nothing else can run yet during construction.
    void persist() {
        if (file_.empty()) return;
        if (session_.uid.empty()) {
            std::error_code ec;
            std::filesystem::remove(file_, ec);
            return;
        }
        writeDeviceFile(file_, {{"uid", session_.uid},
                                {"email", session_.email},
                                {"displayName", session_.displayName},
                                {"photoUrl", session_.photoUrl},
                                {"refreshToken", session_.refreshToken}});
    }

    // Blocking: a valid id token for `uid`, refreshed when asked or close to expiry.
    std::string tokenFor(const std::string& uid, bool force) {
        std::string refreshToken;
        {
            std::lock_guard lock(mutex_);
            if (session_.uid.empty() || session_.uid != uid)
                throw std::runtime_error("No user is signed in");
            // With a 3600 second token, the cached one is returned while 301 seconds remain, but
            // at exactly 300 it is renewed.
            if (!force && !session_.idToken.empty() &&
                session_.expiresAt - nowSeconds() > kRenewMargin)
                return session_.idToken;
            // Copied so that the lock can be released during the blocking call below.
            refreshToken = session_.refreshToken;
        }
        auto r = transport_->call("token", {{"refreshToken", refreshToken}});
        if (!r.ok()) throw std::runtime_error(r.message());
        std::lock_guard lock(mutex_);
        // The session may have been cleared or replaced while the call ran. Adopting the reply
        // then would bring back a user who had signed out, or overwrite a different one.
        if (session_.uid != uid) throw std::runtime_error("The user signed out");
        adopt(r);
        return session_.idToken;
    }

    engine::Task<std::string> token(const std::string& uid, bool force) {
        auto* self = this;
        return transport_->run<std::string>(
            [self, uid, force] { return self->tokenFor(uid, force); });
    }

    engine::Task<void> reload(const std::string& uid) {
        auto* self = this;
        return transport_->run<void>([self, uid] {
            // This may itself renew the token first, so a reload can make two calls. A failure
            // here throws and faults the reload task.
            auto token = self->tokenFor(uid, false);
            auto r = self->transport_->call("user", {}, token);
            if (!r.ok()) throw std::runtime_error(r.message());
            std::lock_guard lock(self->mutex_);
            // Another user, or nobody, is signed in by now. The fetched profile is dropped and the
            // task still completes without an error.
            if (self->session_.uid != uid) return;
            self->session_.email = r.text("email");
            self->session_.displayName = r.text("displayName");
            self->session_.photoUrl = r.text("photoUrl");
            self->persist();
        });
    }

    void signOut() {
        std::string refreshToken;
        {
            std::lock_guard lock(mutex_);
            // Saved before the session is cleared, since the service needs it to end the session.
            // The local sign-out comes first and holds even if that call fails.
            refreshToken = session_.refreshToken;
            session_ = {};
            persist();
        }
        if (refreshToken.empty()) return;
        auto* self = this;
        // The returned task is not used, so the job logs a failure itself.
        transport_->run<void>([self, refreshToken] {
            auto r = self->transport_->call("signOut", {{"refreshToken", refreshToken}});
            if (!r.ok())
                engine::logWarning("sign-out could not end the session at the service: " +
                                   r.message());
        });
    }

    engine::Task<DependencyStatus> health() {
        auto* self = this;
        return transport_->run<DependencyStatus>([self] {
            auto r = self->transport_->call("health", {});
            return r.ok() ? DependencyStatus::Available : DependencyStatus::UnavailableOther;
        });
    }

    // Tokens for database clients: always the current user's.
    class Tokens : public db::TokenSource {
      public:
        explicit Tokens(std::weak_ptr<AuthState> state) : state_(std::move(state)) {}
        std::string currentToken() override {
            auto s = state_.lock();
            if (!s) return {};
            std::lock_guard lock(s->mutex_);
            // Answers from memory without contacting the service. There is no renewal margin here:
            // a token with 100 seconds left is still returned, although tokenFor would renew it.
            if (s->session_.idToken.empty() || s->session_.expiresAt - nowSeconds() <= 0) return {};
            return s->session_.idToken;
        }
        std::string refreshedToken() override {
            auto s = state_.lock();
            if (!s) return {};
            std::string uid;
            {
                std::lock_guard lock(s->mutex_);
                // Copied under a short lock because tokenFor locks the same non-recursive mutex
                // itself.
                uid = s->session_.uid;
            }
            if (uid.empty()) return {};
            try {
                // Forces a renewal and blocks the calling thread until the service answers.
                // Failures become an empty token instead of an exception.
                return s->tokenFor(uid, true);
            } catch (const std::exception& e) {
                engine::logWarning(std::string("id token refresh failed: ") + e.what());
                return {};
            }
        }

      private:
        std::weak_ptr<AuthState> state_;
    };

  private:
    static std::string str(const boost::json::object& o, const char* key) {
        auto* v = o.if_contains(key);
        return v && v->is_string() ? std::string(v->get_string()) : std::string();
    }
    // Declared first and so destroyed last, after mutex_ and session_. The destructor therefore
    // has to stop the worker explicitly while those members still exist.
    std::shared_ptr<Transport> transport_;
    std::string file_;
    std::mutex mutex_;
    Session session_;
};

}  // namespace detail

engine::Task<void> User::reloadAsync() const {
    // The lock fails once the Auth instance behind this user is gone, for instance replaced by
    // configureDefault. While it succeeds, it keeps the state alive until the job has been handed
    // over.
    auto state = state_.lock();
    if (!state) return engine::Task<void>::fromError("No user is signed in");
    return state->reload(userId_);
}

engine::Task<std::string> User::tokenAsync(bool forceRefresh) const {
    auto state = state_.lock();
    if (!state) return engine::Task<std::string>::fromError("No user is signed in");
    return state->token(userId_, forceRefresh);
}

namespace {
struct Defaults {
    std::mutex mutex;
    std::unique_ptr<Auth> instance;
};
Defaults& defaults() {
    static Defaults d;
    return d;
}
}  // namespace

Auth::Auth(std::shared_ptr<detail::AuthState> state) : state_(std::move(state)) {}
Auth::~Auth() = default;

Auth& Auth::defaultInstance() {
    auto& d = defaults();
    std::unique_lock lock(d.mutex);
    if (!d.instance) {
        d.instance = std::make_unique<Auth>(std::make_shared<detail::AuthState>(AuthOptions{}));
        auto tokens = d.instance->tokenSource();
        // The mutex is released so that it is not held while calling into the database client.
        lock.unlock();
        db::Database::setDefaultTokenSource(tokens);
        lock.lock();
    }
    return *d.instance;
}

void Auth::configureDefault(const AuthOptions& options) {
    auto& d = defaults();
    std::shared_ptr<db::TokenSource> tokens;
    {
        std::lock_guard lock(d.mutex);
        // Destroys the previous default instance, so a reference obtained from defaultInstance()
        // must not be kept across this call.
        d.instance = std::make_unique<Auth>(std::make_shared<detail::AuthState>(options));
        tokens = d.instance->tokenSource();
    }
    db::Database::setDefaultTokenSource(tokens);
}

std::shared_ptr<Auth> Auth::open(const AuthOptions& options) {
    return std::make_shared<Auth>(std::make_shared<detail::AuthState>(options));
}

engine::Task<DependencyStatus> Auth::checkAndFixDependenciesAsync() {
    return defaultInstance().checkDependenciesAsync();
}

std::optional<User> Auth::currentUser() const { return state_->current(); }

engine::Task<User> Auth::signInWithCredentialAsync(const Credential& credential) {
    // Rejected before any request is made; the provider name itself is not sent to the service.
    if (credential.provider != "google.com")
        return engine::Task<User>::fromError("Unsupported credential provider " +
                                             credential.provider);
    return state_->signIn(credential);
}

void Auth::signOut() { state_->signOut(); }

engine::Task<DependencyStatus> Auth::checkDependenciesAsync() const { return state_->health(); }

std::shared_ptr<db::TokenSource> Auth::tokenSource() const {
    return std::make_shared<detail::AuthState::Tokens>(state_);
}

std::string sha256Hex(std::string_view text) {
    // Hashing no bytes would still give 64 digits, so the empty case is answered separately.
    if (text.empty()) return {};
    return authsvc::sha256Hex(text);
}

}  // namespace sdk::auth
