// The sign-in service and its clients: accounts, the credential exchange, tokens, and the
// device keeping the signed-in user between starts.
#include "sdk/auth/auth.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <filesystem>
#include <thread>

#include "engine/core/engine.h"
#include "sdk/auth/google_sign_in.h"
#include "server/auth/auth_service.h"
#include "server/auth/jwt.h"
#include "server/auth/password_hash.h"
#include "server/server.h"

namespace {
using namespace sdk::auth;
namespace fs = std::filesystem;

// Each instance makes a folder of its own and deletes it with everything inside when it goes out
// of scope. Declare it before whatever keeps files open in it: locals and members are destroyed in
// reverse order, so the user of the files then closes before the folder goes.
struct TempDir {
    fs::path dir;
    TempDir() {
        // The process id keeps test programs running side by side apart, and the counter keeps
        // instances within one process apart: the first two folders of process 71 end in "71-0"
        // and "71-1".
        static int n = 0;
        dir = fs::temp_directory_path() /
              ("auth-" + std::to_string(::getpid()) + "-" + std::to_string(n++));
        fs::create_directories(dir);
    }
    ~TempDir() { fs::remove_all(dir); }
};

// The clients against the service in this process, and against a server over HTTP.
class SignIn : public ::testing::TestWithParam<bool> {
  protected:
    // With the parameter false this returns early and url_ stays empty, which the clients take as
    // the in-process service. With true it starts a server and hands its address to the same test
    // bodies. A fatal failure here keeps the test body from running, so the bodies need not check
    // the server again.
    void SetUp() override {
        if (!GetParam()) return;
        server::ServeOptions options;
        options.dataDir = serverData_.dir.string();
        std::string error;
        server_ = server::Server::start(options, &error);
        ASSERT_TRUE(server_) << error;
        url_ = server_->url();
    }
    engine::Engine engine_;
    // Declared before server_, so the server is destroyed first and its folder is removed only
    // afterwards.
    TempDir serverData_;
    std::unique_ptr<server::Server> server_;
    std::string url_;  // "" = in process
    template <class T>
    engine::Task<T> wait(engine::Task<T> t) {
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
        while (!t.isDone() && std::chrono::steady_clock::now() < deadline) {
            engine_.step();
            std::this_thread::yield();
        }
        return t;
    }
};

TEST_P(SignIn, AccountSignInGivesAStableUserThatTheNextStartResumes) {
    // One folder holds the state of both clients, and the test opens it several times. The options
    // g and a are reused unchanged for those later opens, which is what makes them count as the
    // same device.
    TempDir device;
    GoogleSignInOptions g{url_, device.dir.string()};
    AuthOptions a{url_, device.dir.string()};
    std::string uid;
    {
        // The enclosing block destroys both clients before the folder is opened again below; that
        // stands for the app being closed and started anew. Only uid is carried out of it, for
        // comparison.
        auto google = GoogleSignIn::open(g);
        google->configure({.webClientId = "tarvolo-web-client", .requestIdToken = true});
        // On a fresh device folder the chooser is offered an empty list, so its answer describes a
        // new account by e-mail, name and picture. The picture address is checked again on the
        // signed-in user, which shows that it travels through the credential exchange.
        google->setAccountChooser([](const std::vector<DeviceAccount>& known) {
            EXPECT_TRUE(known.empty());
            return engine::Task<AccountChoice>::fromResult(
                {"", "ana@example.com", "Ana", "https://pics.example/ana.png"});
        });
        auto account = wait(google->signIn());
        ASSERT_TRUE(account.isCompleted()) << account.error();
        EXPECT_EQ(account.result().email, "ana@example.com");
        EXPECT_EQ(account.result().displayName, "Ana");
        EXPECT_FALSE(account.result().idToken.empty());
        EXPECT_FALSE(account.result().authCode.empty());

        auto auth = Auth::open(a);
        auto user = wait(auth->signInWithCredentialAsync(GoogleAuthProvider::getCredential(
            account.result().idToken, account.result().authCode)));
        ASSERT_TRUE(user.isCompleted()) << user.error();
        // The id is kept as plain text because the user object dies with this block. It is
        // compared twice below: with the resumed user and with the user of a second full sign-in.
        uid = user.result().userId();
        EXPECT_EQ(uid.size(), 28u);
        EXPECT_EQ(user.result().photoUrl(), "https://pics.example/ana.png");

        // The auth code is single-use.
        auto again = wait(auth->signInWithCredentialAsync(GoogleAuthProvider::getCredential(
            account.result().idToken, account.result().authCode)));
        EXPECT_TRUE(again.isFaulted());
    }
    // Next start on the same device: the account is known, the user resumes without signing in.
    auto auth = Auth::open(a);
    auto current = auth->currentUser();
    ASSERT_TRUE(current);
    EXPECT_EQ(current->userId(), uid);
    auto token = wait(current->tokenAsync(true));
    ASSERT_TRUE(token.isCompleted()) << token.error();
    EXPECT_FALSE(token.result().empty());
    EXPECT_TRUE(wait(current->reloadAsync()).isCompleted());

    // Signing in again with the same account keeps the user id.
    auto google = GoogleSignIn::open(g);
    google->configure({.webClientId = "tarvolo-web-client", .requestIdToken = true});
    ASSERT_EQ(google->accounts().size(), 1u);
    // This client was given no account chooser, so the sign-in has to work from the one account
    // remembered in the device folder. It yields a new id token and auth code, needed because the
    // first code has been used up.
    auto silent = wait(google->signInSilently());
    ASSERT_TRUE(silent.isCompleted()) << silent.error();
    auto second = wait(auth->signInWithCredentialAsync(
        GoogleAuthProvider::getCredential(silent.result().idToken, silent.result().authCode)));
    ASSERT_TRUE(second.isCompleted());
    EXPECT_EQ(second.result().userId(), uid);

    auth->signOut();
    EXPECT_FALSE(auth->currentUser());
    // A second Auth opened on the same folder finds no user either, so signing out has to clear
    // what is stored on the device and not just the state of the live object.
    EXPECT_FALSE(Auth::open(a)->currentUser());
    // The user object obtained before the sign-out is still held here, but asking it for a token
    // now fails: holding on to a user does not outlast signing out.
    EXPECT_TRUE(wait(current->tokenAsync(true)).isFaulted());

    google->signOut();
    auto none = wait(google->signInSilently());
    ASSERT_TRUE(none.isFaulted());
    // A failed task carries its error as text, and the parser turns that back into a status. It
    // may find none, so the result is asserted before it is dereferenced.
    auto parsed = parseSignInError(none.error());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->status, GoogleSignInStatus::SignInRequired);
}

TEST_P(SignIn, ChooserDismissedCancelsAndMissingClientIdIsADeveloperError) {
    auto google = GoogleSignIn::open({url_, ""});
    google->setAccountChooser([](auto&) { return engine::Task<AccountChoice>::canceled(); });
    // No client id has been configured at this point, yet the outcome is a cancellation and not an
    // error: a dismissed chooser decides the result first.
    EXPECT_TRUE(wait(google->signIn()).isCanceled());
    google->setAccountChooser([](auto&) {
        return engine::Task<AccountChoice>::fromResult({"", "bo@example.com", "Bo", ""});
    });
    // The same client again, still without configure(), but now the chooser answers. With an
    // account picked, the missing client id is what makes the sign-in fail.
    auto t = wait(google->signIn());
    ASSERT_TRUE(t.isFaulted());
    auto parsed = parseSignInError(t.error());
    ASSERT_TRUE(parsed);
    EXPECT_EQ(parsed->status, GoogleSignInStatus::DeveloperError);
    EXPECT_EQ(std::string(statusName(parsed->status)), "DeveloperError");
}

TEST_P(SignIn, TheDependencyCheckAnswersAvailable) {
    auto auth = Auth::open({url_, ""});
    auto status = wait(auth->checkDependenciesAsync());
    ASSERT_TRUE(status.isCompleted());
    EXPECT_EQ(status.result(), DependencyStatus::Available);
    // The in-process variant has no server to stop, so its test ends here.
    if (!server_) return;
    server_->stop();
    // An unreachable server is an answer and not a failure: the task still completes, and the
    // outage shows in the status it returns. Callers therefore have to look at the status as well
    // as at isCompleted.
    status = wait(auth->checkDependenciesAsync());
    ASSERT_TRUE(status.isCompleted());
    EXPECT_EQ(status.result(), DependencyStatus::UnavailableOther);
}

// Runs each SignIn test twice, once per parameter value, and names the variants so that a failure
// tells which transport it came from.
INSTANTIATE_TEST_SUITE_P(Service, SignIn, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "OverHttp" : "InProcess"; });

TEST(SignInService, RefusesForgedExpiredAndForeignTokens) {
    int64_t now = 1'700'000'000;
    TempDir data;
    std::string error;
    authsvc::AuthOptions options;
    options.dataDir = data.dir.string();
    options.webClientIds = {"web-client"};
    // The clock reads the local variable by reference, so the test moves time by changing now. The
    // variable is declared before the service and so outlives it.
    options.clock = [&] { return now; };
    auto service = authsvc::AuthService::open(options, &error);
    ASSERT_TRUE(service) << error;
    // The keys were generated into the data folder, readable by this user only.
    auto perms = fs::status(data.dir / "id-signing.key").permissions();
    // The mask picks out the group and others bits; the test demands that none of them is set and
    // leaves the owner's bits open.
    EXPECT_EQ(perms & (fs::perms::group_all | fs::perms::others_all), fs::perms::none);

    // Registered in mixed case and then tried in lower case: the second attempt is refused, so
    // addresses are compared without regard to case.
    auto acct = service->createAccount("Cy@Example.com", "Cy", "");
    ASSERT_TRUE(acct.ok());
    EXPECT_FALSE(service->createAccount("cy@example.com", "Cy again", "").ok());  // e-mail taken
    EXPECT_FALSE(
        service->providerSignIn(acct.value->account.accountId, "wrong secret", "web-client").ok());
    // The provider step accepts a client id that is not in webClientIds. The refusal comes one
    // step later, when signInWithIdp sees tokens issued for a client other than "web-client".
    auto foreign = service->providerSignIn(acct.value->account.accountId, acct.value->accountSecret,
                                           "other-client");
    ASSERT_TRUE(foreign.ok());
    EXPECT_EQ(
        service->signInWithIdp(foreign.value->idToken, foreign.value->serverAuthCode).error.code,
        "INVALID_IDP_RESPONSE");

    auto p = service->providerSignIn(acct.value->account.accountId, acct.value->accountSecret,
                                     "web-client");
    auto session = service->signInWithIdp(p.value->idToken, p.value->serverAuthCode);
    ASSERT_TRUE(session.ok()) << session.error.message;
    EXPECT_TRUE(service->verifyIdToken(session.value->idToken, &error));

    std::string forged = session.value->idToken;
    // Changes one character inside the signature and picks a letter that is sure to differ: 'A'
    // becomes 'B', anything else becomes 'A'. The third character from the end is used because the
    // last one can hold bits that belong to no byte.
    forged[forged.size() - 3] = forged[forged.size() - 3] == 'A' ? 'B' : 'A';
    EXPECT_FALSE(service->verifyIdToken(forged, &error));
    // Puts a header naming no algorithm in front of the original payload and signature. The
    // substring starts after the first dot, so nothing but the header differs from the valid
    // token.
    auto noneAlg = authsvc::base64UrlEncode(R"({"alg":"none"})") + "." +
                   session.value->idToken.substr(session.value->idToken.find('.') + 1);
    EXPECT_FALSE(service->verifyIdToken(noneAlg, &error));

    now += 3601;  // an hour later the id token is over; the refresh token gives a new one
    EXPECT_FALSE(service->verifyIdToken(session.value->idToken, &error));
    EXPECT_EQ(error, "token expired");
    auto renewed = service->refresh(session.value->refreshToken);
    ASSERT_TRUE(renewed.ok());
    EXPECT_EQ(renewed.value->user.uid, session.value->user.uid);

    // A blocked user can neither refresh nor sign in again.
    ASSERT_TRUE(service->setDisabled(session.value->user.uid, true).ok());
    EXPECT_FALSE(service->refresh(session.value->refreshToken).ok());
    // The provider step still hands out tokens for a blocked user; the block is enforced when they
    // are exchanged, which is where USER_DISABLED comes from.
    auto p2 = service->providerSignIn(acct.value->account.accountId, acct.value->accountSecret,
                                      "web-client");
    EXPECT_EQ(service->signInWithIdp(p2.value->idToken, p2.value->serverAuthCode).error.code,
              "USER_DISABLED");
}

TEST(SignInService, ThrottlesWrongAccountSecretsAndForgetsThemAfterTheRightOne) {
    int64_t now = 1'700'000'000;
    authsvc::AuthOptions options;
    options.webClientIds = {"web-client"};
    options.clock = [&] { return now; };
    std::string error;
    auto service = authsvc::AuthService::open(options, &error);
    ASSERT_TRUE(service) << error;
    auto acct = service->createAccount("dee@example.com", "Dee", "");
    ASSERT_TRUE(acct.ok());
    auto id = acct.value->account.accountId;
    auto secret = acct.value->accountSecret;
    // Reduces one sign-in try to a single word, "OK" or the error code, so that the timeline below
    // reads as a list of answers.
    auto codeOf = [&](const std::string& s) {
        auto r = service->providerSignIn(id, s, "web-client");
        return r.ok() ? std::string("OK") : r.error.code;
    };
    for (int i = 0; i < 5; ++i) EXPECT_EQ(codeOf("guess"), "INVALID_ACCOUNT") << i;
    // Now every try waits its turn, the right secret too: 1 s, then 2 s, then 4 s ...
    EXPECT_EQ(codeOf(secret), "TOO_MANY_ATTEMPTS");
    // Counted from the start: the try at second 1 is judged, is wrong and sets a wait of 2 s.
    // Second 2 is refused and second 3 is judged, which sets 4 s, so second 6 is refused and
    // second 7 goes through. A refused try does not lengthen the wait, or second 3 would be
    // refused too.
    now += 1;
    EXPECT_EQ(codeOf("guess"), "INVALID_ACCOUNT");
    now += 1;
    EXPECT_EQ(codeOf("guess"), "TOO_MANY_ATTEMPTS");
    now += 1;
    EXPECT_EQ(codeOf("guess"), "INVALID_ACCOUNT");
    now += 3;
    EXPECT_EQ(codeOf(secret), "TOO_MANY_ATTEMPTS");
    now += 1;
    EXPECT_EQ(codeOf(secret), "OK");
    EXPECT_EQ(codeOf("guess"), "INVALID_ACCOUNT");  // counting starts again
    // A single wrong guess after the success costs no wait: the right secret passes within the
    // same second.
    EXPECT_EQ(codeOf(secret), "OK");
}

TEST(SignInService, PasswordsAreKeptHashedAndLetAnotherDeviceInWithASecretOfItsOwn) {
    int64_t now = 1'700'000'000;
    TempDir data;
    authsvc::AuthOptions options;
    options.dataDir = data.dir.string();
    options.webClientIds = {"web-client"};
    options.clock = [&] { return now; };
    std::string error;
    auto service = authsvc::AuthService::open(options, &error);
    ASSERT_TRUE(service) << error;

    // The refusal must leave no account behind, because the next call registers the same address,
    // differing only in case, and has to succeed.
    EXPECT_EQ(service->createAccount("eve@example.com", "Eve", "", "short").error.code,
              "WEAK_PASSWORD");
    auto acct = service->createAccount("Eve@Example.com", "Eve", "", "correct horse");
    ASSERT_TRUE(acct.ok()) << acct.error.message;
    ASSERT_TRUE(service->createAccount("nopass@example.com", "No", "").ok());

    struct Case {
        const char *email, *password, *code;
    };
    // Each row ends at a different check, so each has its own code. The one wrong password for eve
    // does not count towards the five tries further down, because the successful sign-in in
    // between clears the count.
    for (const Case& c :
         std::initializer_list<Case>{{"bo@example.com", "correct horse", "EMAIL_NOT_FOUND"},
                                     {"eve@example.com", "wrong horse", "INVALID_PASSWORD"},
                                     {"eve@example.com", "", "MISSING_PASSWORD"},
                                     {"not an address", "correct horse", "INVALID_EMAIL"},
                                     {"nopass@example.com", "anything at all", "PASSWORD_NOT_SET"}})
        EXPECT_EQ(service->providerSignInWithPassword(c.email, c.password, "web-client").error.code,
                  c.code)
            << c.email << " / " << c.password;

    // The right password, in any case of the e-mail address: the same account and user as the
    // first device, and a secret of the new device's own, which signs it in from then on.
    auto first = service->providerSignIn(acct.value->account.accountId, acct.value->accountSecret,
                                         "web-client");
    auto firstUser = service->signInWithIdp(first.value->idToken, first.value->serverAuthCode);
    ASSERT_TRUE(firstUser.ok());
    auto other =
        service->providerSignInWithPassword("EVE@example.com", "correct horse", "web-client");
    ASSERT_TRUE(other.ok()) << other.error.message;
    EXPECT_EQ(other.value->account.accountId, acct.value->account.accountId);
    EXPECT_FALSE(other.value->accountSecret.empty());
    EXPECT_NE(other.value->accountSecret, acct.value->accountSecret);
    auto otherUser = service->signInWithIdp(other.value->idToken, other.value->serverAuthCode);
    ASSERT_TRUE(otherUser.ok());
    EXPECT_EQ(otherUser.value->user.uid, firstUser.value->user.uid);
    EXPECT_TRUE(service
                    ->providerSignIn(acct.value->account.accountId, other.value->accountSecret,
                                     "web-client")
                    .ok());
    // Signing in on another device adds a secret and replaces none, so both secrets have to work
    // side by side.
    EXPECT_TRUE(
        service
            ->providerSignIn(acct.value->account.accountId, acct.value->accountSecret, "web-client")
            .ok())
        << "the first device keeps its secret";

    // Five wrong passwords in a row and the account waits before the next try.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(service->providerSignInWithPassword("eve@example.com", "guess", "web-client")
                      .error.code,
                  "INVALID_PASSWORD");
    EXPECT_EQ(service->providerSignInWithPassword("eve@example.com", "correct horse", "web-client")
                  .error.code,
              "TOO_MANY_ATTEMPTS");
    // Two seconds outlast the first wait, and the right password, refused a moment ago, is
    // accepted again.
    now += 2;
    EXPECT_TRUE(
        service->providerSignInWithPassword("eve@example.com", "correct horse", "web-client").ok());

    // On disk: an argon2id hash, never the password.
    service.reset();
    // The file is opened directly only after the service has been destroyed, so the test reads
    // what was left on disk.
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((data.dir / "auth.sqlite").c_str(), &db), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db, "SELECT password_hash FROM accounts WHERE email = 'eve@example.com'", -1,
                       &st, nullptr);
    ASSERT_EQ(sqlite3_step(st), SQLITE_ROW);
    // Copied into a string before the statement is finalized, because the text SQLite returns
    // belongs to the statement and is gone after that.
    const std::string hash = reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    // Searching backwards from position 0 can match only at the very start, so this is a test for
    // the prefix.
    EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
    EXPECT_EQ(hash.find("correct horse"), std::string::npos);
    EXPECT_TRUE(authsvc::passwordMatches(hash, "correct horse"));
    EXPECT_FALSE(authsvc::passwordMatches(hash, "correct horsE"));

    // The service opens again on the same folder, passwords and all.
    auto reopened = authsvc::AuthService::open(options, &error);
    ASSERT_TRUE(reopened) << error;
    EXPECT_TRUE(
        reopened->providerSignInWithPassword("eve@example.com", "correct horse", "web-client")
            .ok());
}

TEST(SignInService, AFolderFromBeforePasswordsGainsThem) {
    TempDir data;
    {
        sqlite3* db = nullptr;
        ASSERT_EQ(sqlite3_open((data.dir / "auth.sqlite").c_str(), &db), SQLITE_OK);
        // Builds the accounts table by hand with six columns and no password_hash, plus one
        // account in it. Opening the service on this folder has to add what is missing and keep
        // the row.
        ASSERT_EQ(sqlite3_exec(db,
                               "CREATE TABLE accounts(account_id TEXT PRIMARY KEY, email TEXT "
                               "UNIQUE NOT NULL, display_name TEXT, photo_url TEXT, secret_digest "
                               "TEXT NOT NULL, created INTEGER);"
                               "INSERT INTO accounts VALUES('acct-old', 'old@example.com', 'Old', "
                               "'', 'x', 1);",
                               nullptr, nullptr, nullptr),
                  SQLITE_OK);
        sqlite3_close(db);
    }
    authsvc::AuthOptions options;
    options.dataDir = data.dir.string();
    options.webClientIds = {"web-client"};
    std::string error;
    auto service = authsvc::AuthService::open(options, &error);
    ASSERT_TRUE(service) << error;
    // The old account is found and reported as having no password, which differs both from an
    // unknown address and from a wrong password.
    EXPECT_EQ(service->providerSignInWithPassword("old@example.com", "whatever1", "web-client")
                  .error.code,
              "PASSWORD_NOT_SET");
    EXPECT_TRUE(service->createAccount("new@example.com", "New", "", "correct horse").ok());
}

// Leftover bits must be zero. "YQ" carries 12 bits, 8 for "a" and 4 zeros; "YR" ends in 0001 and
// is refused, and "YWJ" likewise leaves 01 over. "Y" and the fifth character of "YWJjZ" have too
// few bits for a byte, and '=' is not in the alphabet.
TEST(SignInTokens, DecodeOnlyTheCanonicalSpellingOfBase64Url) {
    EXPECT_EQ(authsvc::base64UrlDecode("YQ"), "a");
    EXPECT_EQ(authsvc::base64UrlDecode("YWI"), "ab");
    EXPECT_EQ(authsvc::base64UrlDecode("YWJj"), "abc");
    for (const char* other : {"YR", "YWJ", "Y", "YWJjZ", "YW=I"})
        EXPECT_FALSE(authsvc::base64UrlDecode(other)) << other;
}

TEST(SignInMarker, IsTheSha256OfTheIdToken) {
    // The well-known published test value for the three letters "abc".
    EXPECT_EQ(sha256Hex("abc"), "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ(sha256Hex(""), "");
}

}  // namespace
