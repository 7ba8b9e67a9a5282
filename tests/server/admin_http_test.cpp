// The back office over HTTP on a real loopback server: what answers without a session,
// cookies, CSRF tokens, and the JSON calls the command line uses.
#include <gtest/gtest.h>

#include <boost/json.hpp>

#include "sdk/db/http_call.h"
#include "server/admin/password_hash.h"
#include "server/treedb/tree_db.h"
#include "test_support.h"

namespace {
namespace json = boost::json;
using sdk::detail::HttpCall;
using sdk::detail::HttpReply;

// Starts a server with one operator and talks to it only through its URL, so routing, cookies and
// headers are tested together with the actions behind them.
class BackOfficeOverHttp : public ::testing::Test {
  protected:
    void SetUp() override {
        server::ServeOptions o;
        o.dataDir = data_.str();
        o.admin = json::parse(R"({"operators":[{"name":"ana","passwordHash":")" +
                              admin::hashPassword("ana-password-1", 1000) + R"("}]})")
                      .as_object();
        std::string error;
        server_ = server::Server::start(o, &error);
        ASSERT_TRUE(server_) << error;
    }
    // No cookies are kept between calls; a test has to send the session cookie itself, which makes
    // a request without a session the default.
    HttpReply call(std::string method, std::string path, std::string body = "",
                   std::map<std::string, std::string> headers = {}) {
        HttpCall c;
        c.method = std::move(method);
        c.url = server_->url() + path;
        c.body = std::move(body);
        c.headers = std::move(headers);
        return sdk::detail::httpCall(c);
    }
    // Logs in through the JSON call; returns (cookie, csrf).
    std::pair<std::string, std::string> login() {
        auto r = call("POST", "/admin/api/login", R"({"name":"ana","password":"ana-password-1"})");
        EXPECT_EQ(r.status, 200) << r.body;
        // The reply's header names are looked up in lower case. A missing header gives an empty
        // string here, so the checks below fail instead of crashing.
        auto cookie = r.headers["set-cookie"];
        EXPECT_NE(cookie.find("; HttpOnly"), std::string::npos) << cookie;
        EXPECT_NE(cookie.find("; SameSite=Strict"), std::string::npos) << cookie;
        // A browser does not send a Secure cookie back over plain HTTP, so with that attribute the
        // login would not stick here.
        EXPECT_EQ(cookie.find("Secure"), std::string::npos) << cookie;  // plain HTTP here
        // Only the part before the first ";" goes back to the server; the attributes after it are
        // for the browser.
        return {cookie.substr(0, cookie.find(';')),
                std::string(json::parse(r.body).at("csrf").as_string())};
    }
    testsupport::TempDir data_;
    std::unique_ptr<server::Server> server_;
};

// The refusal depends on the kind of request: pages redirect to the login, form posts get 401, and
// the JSON calls get 401 with an error body.
TEST_F(BackOfficeOverHttp, EveryPathButTheLoginRefusesARequestWithoutASession) {
    // A real pending request is stored so that a settlement slipping through would show as a
    // changed status at the end.
    ASSERT_TRUE(server_->database()
                    .writeAndWait(treedb::WriteRequest::set(
                        *treedb::Path::parse("History/u1/05 Jan 2024"),
                        json::parse(R"({"paymentAmount":"$5","status":"Pending"})")))
                    .ok());
    // The last path does not exist, yet it redirects like the others, so a stranger cannot find
    // out which pages there are.
    const char* gets[] = {"/admin",
                          "/admin/",
                          "/admin/cashouts",
                          "/admin/switches",
                          "/admin/fraud",
                          "/admin/players",
                          "/admin/players/view?uid=u1",
                          "/admin/audit",
                          "/admin/audit.csv",
                          "/admin/nothing"};
    for (const char* path : gets) {
        // A cookie with the right name but an unknown value must count as no session at all.
        auto r = call("GET", path, "", {{"Cookie", "tarvolo_admin=forged"}});
        EXPECT_EQ(r.status, 303) << path;
        EXPECT_EQ(r.headers["location"], "/admin/login") << path;
        // The redirect must not carry any of the page it stands in for.
        EXPECT_EQ(r.body, "") << path;
    }
    const char* posts[] = {"/admin/logout",         "/admin/cashouts/settle",
                           "/admin/switches",       "/admin/fraud/add",
                           "/admin/fraud/remove",   "/admin/fraud/renumber",
                           "/admin/players/disable"};
    for (const char* path : posts)
        EXPECT_EQ(call("POST", path, "uid=u1&day=05+Jan+2024&decision=paid").status, 401) << path;
    const char* api[] = {"/admin/api/cashouts",  "/admin/api/switches",      "/admin/api/fraud",
                         "/admin/api/players",   "/admin/api/player?uid=u1", "/admin/api/audit",
                         "/admin/api/audit.csv", "/admin/api/dashboard"};
    for (const char* path : api) {
        auto r = call("GET", path);
        EXPECT_EQ(r.status, 401) << path;
        EXPECT_EQ(r.body, R"({"error":"Log in first"})") << path;
    }
    // The body is complete and names a request that exists, so the missing session is the only
    // reason to refuse.
    EXPECT_EQ(call("POST", "/admin/api/cashouts/settle",
                   R"({"uid":"u1","day":"05 Jan 2024","decision":"paid"})")
                  .status,
              401);
    // The session is checked before the method, so an unsupported method also gets 401.
    EXPECT_EQ(call("PUT", "/admin/cashouts").status, 401);
    // Nothing changed, and the public pieces answer.
    EXPECT_EQ(server_->database().read(*treedb::Path::parse("History/u1/05 Jan 2024/status")).value,
              json::value("Pending"));
    // The login page and its stylesheet have to load before anyone has a session.
    EXPECT_EQ(call("GET", "/admin/login").status, 200);
    EXPECT_EQ(call("GET", "/admin/static/admin.css").status, 200);
}

TEST_F(BackOfficeOverHttp, ChangesNeedTheSessionsCsrfTokenAndLogoutEndsTheSession) {
    auto [cookie, csrf] = login();
    // Sends the valid cookie every time, so the calls differ only in their CSRF header.
    auto set = [&](std::map<std::string, std::string> headers) {
        headers["Cookie"] = cookie;
        return call("POST", "/admin/api/switches", R"({"key":"VideoOrReward","value":"1"})",
                    headers);
    };
    // 403 means the session is known but the token is missing or wrong; 401 is kept for having no
    // session.
    EXPECT_EQ(set({}).status, 403);
    std::string wrong = csrf;
    // Changes one character to a different one and keeps the length, so only comparing the content
    // can catch it.
    wrong[0] = wrong[0] == '0' ? '1' : '0';
    EXPECT_EQ(set({{"X-CSRF-Token", wrong}}).status, 403);
    // Still the value the server started with, so neither refused call wrote anything.
    EXPECT_EQ(server_->database().read(*treedb::Path::parse("Controller/VideoOrReward")).value,
              json::value(0));
    EXPECT_EQ(set({{"X-CSRF-Token", csrf}}).status, 200);
    EXPECT_EQ(server_->database().read(*treedb::Path::parse("Controller/VideoOrReward")).value,
              json::value(1));
    // A web form without its token is refused too.
    auto form = call("POST", "/admin/switches", "key=VideoOrReward&value=2", {{"Cookie", cookie}});
    EXPECT_EQ(form.status, 403);
    EXPECT_NE(form.body.find("security token"), std::string::npos);

    // A player id from a form goes into the next page's address encoded, never as a header.
    auto redirect = call("POST", "/admin/players/disable",
                         "csrf=" + csrf + "&disabled=true&uid=x%0D%0ASet-Cookie:%20evil=1",
                         {{"Cookie", cookie}});
    EXPECT_EQ(redirect.status, 303);
    // The uid arrives decoded, with a real line break in it, and is encoded again for the address:
    // ":" becomes %3A, the space %20 and "=" %3D. Left raw, the line break would start a new
    // header.
    EXPECT_EQ(redirect.headers["location"],
              "/admin/players/view?uid=x%0D%0ASet-Cookie%3A%20evil%3D1");
    EXPECT_EQ(redirect.headers.count("set-cookie"), 0u);

    EXPECT_EQ(call("GET", "/admin/api/switches", "", {{"Cookie", cookie}}).status, 200);
    EXPECT_EQ(call("POST", "/admin/api/logout", "{}", {{"Cookie", cookie}, {"X-CSRF-Token", csrf}})
                  .status,
              200);
    // The cookie is the same as before, so the session has ended on the server and not just in the
    // browser.
    EXPECT_EQ(call("GET", "/admin/api/switches", "", {{"Cookie", cookie}}).status, 401);

    // Wrong passwords are refused, and the sixth try is refused unseen.
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(call("POST", "/admin/api/login", R"({"name":"ana","password":"nope"})").status,
                  401);
    // The password is right this time, but five failures have locked the name, so the answer is
    // 429 instead of 200.
    EXPECT_EQ(
        call("POST", "/admin/api/login", R"({"name":"ana","password":"ana-password-1"})").status,
        429);
}

// "secret" is not in the stored hash form. The operator list is checked at start, so the mistake
// shows up there and not at the operator's first login.
TEST(BackOfficeConfig, AServerWithABrokenOperatorEntryDoesNotStart) {
    testsupport::TempDir data;
    server::ServeOptions o;
    o.dataDir = data.str();
    o.admin = json::parse(R"({"operators":[{"name":"ana","passwordHash":"secret"}]})").as_object();
    std::string error;
    EXPECT_FALSE(server::Server::start(o, &error));
    // The message names the operator, so the bad entry can be found in a longer list.
    EXPECT_NE(error.find("operator ana"), std::string::npos) << error;
}

}  // namespace
