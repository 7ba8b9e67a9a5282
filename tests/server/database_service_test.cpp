// The database over HTTP on a real loopback server: status codes and bodies, idempotent
// writes, event streams (first value, changes, resume, cancel, token expiry).
#include "server/treedb/database_service.h"

#include <gtest/gtest.h>

#include <boost/json.hpp>
#include <fstream>
#include <thread>

#include "sdk/db/http_call.h"
#include "server/auth/auth_service.h"
#include "server/http/http_server.h"
#include "server/manual_clock.h"
#include "server/treedb/rules.h"
#include "server/treedb/tree_db.h"
#include "test_support.h"

namespace {
using sdk::detail::HttpCall;
using sdk::detail::HttpReply;
namespace json = boost::json;

// Gives each test a server on a folder of its own and two signed-up users, ana and bo, so that one
// can act as the stranger to the other's data. There is no SetUp: tests call start() themselves
// because the limits, rules and clock differ between them.
class DatabaseOverHttp : public ::testing::Test {
  protected:
    // Has to run before call() or any use of server_, ana_ or bo_. The data folder is set here
    // over whatever the caller passed, so that tests can reopen its files after the server has
    // gone.
    void start(server::ServeOptions options = {}) {
        options.dataDir = data_.str();
        std::string error;
        server_ = server::Server::start(options, &error);
        ASSERT_TRUE(server_) << error;
        ana_ = testsupport::signUp(*server_, "ana@example.com");
        bo_ = testsupport::signUp(*server_, "bo@example.com");
    }
    // Sends one request and waits for the reply. A non-empty token becomes a bearer header and
    // replaces any Authorization entry in headers; with an empty token such an entry goes out as
    // given, which the scheme test relies on.
    HttpReply call(std::string method, std::string path, std::string body = "",
                   std::string token = "", std::map<std::string, std::string> headers = {}) {
        HttpCall c;
        c.method = std::move(method);
        c.url = server_->url() + path;
        c.body = std::move(body);
        c.headers = std::move(headers);
        if (!token.empty()) c.headers["Authorization"] = "Bearer " + token;
        return sdk::detail::httpCall(c);
    }
    // Expects a JSON object with a text under "error". A refusal with any other body throws here
    // and fails the test, so this also checks the form of error replies.
    std::string errorOf(const HttpReply& r) {
        auto v = json::parse(r.body);
        return std::string(v.at("error").as_string());
    }
    // Declared before server_, so the server is gone before its folder is removed.
    testsupport::TempDir data_;
    std::unique_ptr<server::Server> server_;
    testsupport::SignedInUser ana_, bo_;
};

TEST_F(DatabaseOverHttp, AnswersEachRequestWithTheRightStatusAndARefusalChangesNothing) {
    // The limits are set low so that small requests can cross them: a body of over 4096 bytes or a
    // write of more than three values is refused.
    start({.maxBodyBytes = 4096, .maxWriteValues = 3});
    std::string mine = "/Users/" + ana_.uid;
    // The known state that the refused requests below must leave as it is; it is read back after
    // the loop.
    ASSERT_EQ(call("PATCH", mine + ".json", R"({"spins":2,"tokens":10})", ana_.idToken).status,
              200);
    struct Case {
        const char* method;
        std::string path;
        std::string body;
        std::string token;
        int status;
        std::string error;  // fragment of the error text
    };
    std::string big(5000, 'x');
    // A few rows need a second look. The object with a, b/c, b/d and e holds four values, one over
    // the limit. "spins" and "spins/x" clash because one lies inside the other. The update of
    // /Users touches ana's and bo's data at once and is refused whole, although ana may write her
    // own part.
    const Case cases[] = {
        {"PATCH", mine + ".json", "{not json", ana_.idToken, 400, "Invalid JSON"},
        {"PATCH", mine + ".json", R"({"a.b":1})", ana_.idToken, 400, "'.'"},
        {"PATCH", mine + ".json", R"({"spins":1,"spins/x":2})", ana_.idToken, 400, "overlapping"},
        {"PATCH", mine + ".json", "[1,2]", ana_.idToken, 400, "JSON object"},
        {"PATCH", mine + ".json", R"({"a":1,"b":{"c":2,"d":3},"e":4})", ana_.idToken, 413,
         "Too many values"},
        {"PUT", mine + "/x$.json", "1", ana_.idToken, 400, "Invalid path"},
        {"PATCH", mine + ".json", R"({"spins":5,"points":-1})", ana_.idToken, 400,
         "Validation failed at /Users/" + ana_.uid + "/points"},
        {"PUT", mine + ".json", "{\"k\":\"" + big + "\"}", ana_.idToken, 413, "too large"},
        {"PATCH", mine + ".json", R"({"spins":1})", "", 401, "sign in"},
        {"PATCH", mine + ".json", R"({"spins":1})", "not-a-token", 401, "Invalid id token"},
        {"GET", mine + ".json", "", bo_.idToken, 403, "Permission denied"},
        {"PATCH", mine + ".json", R"({"spins":1})", bo_.idToken, 403, "Permission denied"},
        {"PATCH", "/Users.json", "{\"" + ana_.uid + "/spins\":1,\"" + bo_.uid + "/spins\":1}",
         ana_.idToken, 403, "Permission denied"},
        {"PUT", "/Controller/avgCpm.json", "9", ana_.idToken, 403, "Permission denied"},
        {"GET", "/nothing/here", "", ana_.idToken, 404, "no such resource"},
    };
    for (auto& c : cases) {
        auto r = call(c.method, c.path, c.body, c.token);
        EXPECT_EQ(r.status, c.status) << c.method << " " << c.path << " " << c.body.substr(0, 40);
        EXPECT_NE(errorOf(r).find(c.error), std::string::npos) << errorOf(r);
    }
    // Several refused updates held one acceptable part, such as spins 5 beside the invalid points.
    // The original values are still here, so a refusal applies none of its parts.
    auto after = call("GET", mine + ".json", "", ana_.idToken);
    EXPECT_EQ(after.status, 200);
    EXPECT_EQ(after.body, R"({"spins":2,"tokens":10})");
    // Reading a path with no data is not an error; the body is the JSON word null. It also shows
    // that ana's two-user update left nothing at bo's path.
    EXPECT_EQ(call("GET", "/Users/" + bo_.uid + ".json", "", bo_.idToken).body, "null");
    EXPECT_EQ(call("DELETE", mine + "/tokens.json", "", ana_.idToken).status, 200);
    // The token travels in the query string this time, with no Authorization header.
    EXPECT_EQ(call("GET", mine + ".json?auth=" + ana_.idToken).body, R"({"spins":2})");
}

TEST_F(DatabaseOverHttp, AWritesAnswerIsItsValueInNormalFormWhateverFormTheBodyCameIn) {
    start();
    std::string mine = "/Users/" + ana_.uid;
    // Normal form means sorted keys, escapes turned into plain characters, and no spare spaces. A
    // number written with a fraction or exponent stays a floating one: 5.00 becomes 5.0 and 1e2
    // becomes 100.0. Arrays become objects keyed by position, so [1,2] is stored as {"0":1,"1":2},
    // and a value made only of nulls is no value and answers null.
    const struct {
        const char* method;
        const char* at;
        const char* body;
        const char* answer;
    } cases[] = {
        // An update's answer is its body in normal form, nulls (which delete) included.
        {"PATCH", ".json", R"({"a":1.25,"b":"h\u00e9 ✓","c":{"y":1,"x":2},"d":null})",
         R"({"a":1.25,"b":"hé ✓","c":{"x":2,"y":1},"d":null})"},
        {"PATCH", ".json", R"({"a":0.5,"b":"x\"y","c":-3,"e":true})",
         R"({"a":0.5,"b":"x\"y","c":-3,"e":true})"},
        {"PATCH", ".json", R"({"f": 5.00, "g": 1e2, "h": 0.0001})",
         R"({"f":5.0,"g":100.0,"h":1e-04})"},
        // A value's answer is the value as stored: nulls dropped.
        {"PUT", "/k.json", R"({"n":null,"m":[1,2],"l":0.30000000000000004})",
         R"({"l":0.30000000000000004,"m":{"0":1,"1":2}})"},
        {"PUT", "/k.json", R"({"l":1.5,"m":{"0":1}})", R"({"l":1.5,"m":{"0":1}})"},
        {"PUT", "/k.json", R"({"n":null})", "null"},
    };
    for (auto& c : cases) {
        auto r = call(c.method, mine + c.at, c.body, ana_.idToken);
        EXPECT_EQ(r.status, 200) << c.body << " " << r.body;
        EXPECT_EQ(r.body, c.answer) << c.body;
    }
    // Read back from storage the number is still 5.0 and not 5, so the normal form holds for
    // stored values as well as for a write's answer.
    EXPECT_EQ(call("GET", mine + "/f.json", "", ana_.idToken).body, "5.0");
}

TEST_F(DatabaseOverHttp, AResentWriteWithTheSameIdempotencyKeyIsAppliedOnce) {
    start();
    std::string at = "/Users/" + ana_.uid + ".json";
    auto first = call("PATCH", at, R"({"spins":1})", ana_.idToken, {{"Idempotency-Key", "w-1"}});
    ASSERT_EQ(first.status, 200);
    // A different write in between makes a second application visible: if the resent request were
    // carried out, spins would fall back from 2 to 1.
    ASSERT_EQ(call("PATCH", at, R"({"spins":2})", ana_.idToken).status, 200);
    auto again = call("PATCH", at, R"({"spins":1})", ana_.idToken, {{"Idempotency-Key", "w-1"}});
    EXPECT_EQ(again.status, 200);
    EXPECT_EQ(again.headers["idempotent-replayed"], "true");
    // The replay reports the number of the original write, so a client that lost the first reply
    // learns where its write landed.
    EXPECT_EQ(again.headers["x-write-seq"], first.headers["x-write-seq"]);
    EXPECT_EQ(call("GET", at, "", ana_.idToken).body, R"({"spins":2})");
    // Keys belong to their caller: another player's identical key is a different write.
    std::string bos = "/Users/" + bo_.uid + ".json";
    EXPECT_FALSE(call("PATCH", bos, R"({"spins":7})", bo_.idToken, {{"Idempotency-Key", "w-1"}})
                     .headers.count("idempotent-replayed"));
}

// Collects the events of one stream on a background thread.
class StreamReader {
  public:
    StreamReader(const std::string& url, const std::string& token, std::string lastEventId = "") {
        // The thread starts in the constructor's body, when all members exist. In the initializer
        // list it would start before the mutex and the text, which are declared after it. The
        // arguments are captured by value because the caller's strings may be gone while the
        // stream still runs.
        thread_ = std::thread([this, url, token, lastEventId] {
            HttpCall c;
            c.url = url;
            c.headers["Accept"] = "text/event-stream";
            if (!token.empty()) c.headers["Authorization"] = "Bearer " + token;
            if (!lastEventId.empty()) c.headers["Last-Event-ID"] = lastEventId;
            // Blocks this thread for the life of the stream. The code after it runs once the
            // stream has ended, whether the server closed it or the destructor cancelled it.
            auto r = sdk::detail::httpStream(
                c,
                [this](std::string_view chunk) {
                    std::lock_guard lock(mutex_);
                    text_.append(chunk);
                    changed_.notify_all();
                    return true;
                },
                control_);
            std::lock_guard lock(mutex_);
            ended_ = true;
            status_ = r.status;
            changed_.notify_all();
        });
    }
    ~StreamReader() {
        // Cancel comes before join: the thread sits inside the stream call, and joining first
        // would wait for a stream that may not end by itself.
        control_.cancel();
        thread_.join();
    }
    // Waits until the text holds `fragment` (or the stream ended); true when it does.
    bool waitFor(const std::string& fragment) {
        std::unique_lock lock(mutex_);
        // The wait also ends when the stream does, so that a missing event does not cost the full
        // 20 seconds. For that reason the text is searched once more, under the same lock, and
        // that search alone decides the result.
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] {
            return text_.find(fragment) != std::string::npos || ended_;
        }) && text_.find(fragment) != std::string::npos;
    }
    // True once the stream has ended, false when it is still open after 20 seconds.
    bool waitForEnd() {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(20), [&] { return ended_; });
    }
    std::string text() {
        // Returns a copy made under the lock, because the reader thread may still be appending.
        std::lock_guard lock(mutex_);
        return text_;
    }

  private:
    std::thread thread_;
    sdk::detail::CallControl control_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::string text_;
    bool ended_ = false;
    int status_ = 0;
};

// A disable that lands between a stream's token check and its listing (so the disable's look
// for the user's streams cannot find it) still ends the stream with auth_revoked.
TEST(DatabaseStreams, AStreamOpenedWhileItsUserIsDisabledEndsWithAuthRevoked) {
    testsupport::TempDir data;
    treedb::TreeDb::Options o;
    o.file = data.str() + "/tree.sqlite";
    std::string error;
    auto db = treedb::TreeDb::open(o, &error);
    ASSERT_TRUE(db) << error;
    // Any signed-in user may read and write, so the rules cannot be what ends the stream in this
    // test.
    auto rules = treedb::Rules::parse(
        std::string_view(R"({"rules": {".read": "auth != null", ".write": "auth != null"}})"),
        &error);
    ASSERT_TRUE(rules) << error;
    // Atomic because the verifier sets and reads it while handling requests, away from the test's
    // thread.
    std::atomic<bool> disabled{false};
    // The verifier has to call the service, but the service is built with the verifier. The
    // pointer breaks the circle: it is filled in before the HTTP server starts, so no request
    // finds it null.
    treedb::DatabaseService* service = nullptr;
    auto verifier = [&](std::string_view token,
                        std::string* why) -> std::optional<treedb::TokenClaims> {
        // The first check passes and sets the flag on its way out, so each later check of the same
        // token is refused.
        if (token != "ana-token" || disabled) {
            if (why) *why = "the user account has been disabled";
            return std::nullopt;
        }
        // The disable lands now, after this check and before the stream is listed.
        disabled = true;
        service->revokeUser("ana");
        // The expiry lies far in the future, which leaves the revocation as the reason for the
        // stream's end.
        return treedb::TokenClaims{"ana", 4'000'000'000};
    };
    treedb::DatabaseService svc(*db, verifier, std::move(*rules));
    service = &svc;
    auto router = std::make_shared<httpsrv::Router>();
    svc.install(*router);
    httpsrv::HttpServer http(router, {});
    ASSERT_TRUE(http.start(&error)) << error;
    {
        StreamReader stream("http://127.0.0.1:" + std::to_string(http.port()) + "/Users/ana.json",
                            "ana-token");
        EXPECT_TRUE(stream.waitFor("event: auth_revoked")) << stream.text();
        EXPECT_TRUE(stream.waitForEnd());
    }
    // The reader has gone with its block by now. Streams are closed before the HTTP server that
    // carries them is stopped, and both happen before the locals they use are destroyed.
    svc.closeStreams();
    http.stop(0);
}

TEST_F(DatabaseOverHttp, StreamsSendTheValueThenRelativeChangesAndResumeFromTheLastId) {
    start();
    std::string mine = "/Users/" + ana_.uid;
    ASSERT_EQ(call("PATCH", mine + ".json", R"({"spins":2})", ana_.idToken).status, 200);
    std::string lastId;
    {
        StreamReader s(server_->url() + mine + ".json", ana_.idToken);
        // Paths in events are relative to the streamed node: "/" is ana's own node and not the
        // root of the database.
        ASSERT_TRUE(s.waitFor(R"(data: {"path":"/","data":{"spins":2}})"));
        ASSERT_EQ(call("PATCH", mine + ".json", R"({"spins":3,"log/a":"x"})", ana_.idToken).status,
                  200);
        ASSERT_TRUE(s.waitFor(R"(event: patch)"));
        // An update is passed on as the changed paths alone, with "log/a" kept as one key instead
        // of being nested, and with its keys sorted.
        EXPECT_TRUE(s.waitFor(R"(data: {"path":"/","data":{"log/a":"x","spins":3}})")) << s.text();
        ASSERT_EQ(call("PUT", mine + "/spins.json", "4", ana_.idToken).status, 200);
        ASSERT_TRUE(s.waitFor(R"(data: {"path":"/spins","data":4})"));
        auto text = s.text();
        // Takes the id of the latest event received: the text from four characters after the start
        // of "id: " up to the end of that line. For "id: 42" that gives "42".
        auto idAt = text.rfind("id: ");
        lastId = text.substr(idAt + 4, text.find('\n', idAt) - idAt - 4);
    }
    // Missed while away: one write. The resumed stream sends just that one.
    ASSERT_EQ(call("PUT", mine + "/spins.json", "5", ana_.idToken).status, 200);
    StreamReader resumed(server_->url() + mine + ".json", ana_.idToken, lastId);
    ASSERT_TRUE(resumed.waitFor(R"(data: {"path":"/spins","data":5})"));
    // An event whose path is "/" would mean that the whole value had been sent again instead of
    // just the missed write.
    EXPECT_EQ(resumed.text().find(R"("path":"/","data")"), std::string::npos) << resumed.text();
    // An id the server no longer knows gets the whole value again.
    StreamReader fresh(server_->url() + mine + ".json", ana_.idToken, "999999");
    // The value written as "log/a" comes back nested under "log", as it is stored.
    EXPECT_TRUE(fresh.waitFor(R"(data: {"path":"/","data":{"log":{"a":"x"},"spins":5}})"));
}

TEST_F(DatabaseOverHttp, StreamsOnSiblingPathsEachSendTheirOwnValues) {
    // One network thread, so the streams' first values are all made on the same thread and
    // at the same write number: nothing but the path tells them apart.
    server::ServeOptions options;
    options.threads = 1;
    start(options);
    std::string mine = "/Users/" + ana_.uid;
    ASSERT_EQ(call("PATCH", mine + ".json", R"({"a":1,"b":"two","c":false})", ana_.idToken).status,
              200);
    // The data lines of the events a stream has sent so far.
    auto dataOf = [](StreamReader& s) {
        // Cuts out the text after each "data: " up to the end of its line, in the order of
        // arrival. Comparing the complete list shows missing, repeated and foreign events alike,
        // which a search for one fragment would not.
        std::vector<std::string> lines;
        auto text = s.text();
        for (size_t at = text.find("data: "); at != std::string::npos;
             at = text.find("data: ", at + 1))
            lines.push_back(text.substr(at + 6, text.find('\n', at) - at - 6));
        return lines;
    };
    using Lines = std::vector<std::string>;
    // The last key, "none", has no value when its stream opens. Its first event still comes, with
    // null as the data.
    const std::pair<const char*, const char*> first[] = {{"a", R"({"path":"/","data":1})"},
                                                         {"b", R"({"path":"/","data":"two"})"},
                                                         {"c", R"({"path":"/","data":false})"},
                                                         {"none", R"({"path":"/","data":null})"}};
    std::vector<std::unique_ptr<StreamReader>> streams;
    for (auto& [key, data] : first) {
        streams.push_back(std::make_unique<StreamReader>(
            server_->url() + mine + "/" + key + ".json", ana_.idToken));
        // A blank line closes an event, so after this wait the first event is complete and its
        // data line can be read in full.
        ASSERT_TRUE(streams.back()->waitFor("\n\n")) << key;
        EXPECT_EQ(dataOf(*streams.back()), Lines{data}) << key;
    }
    // No write happened while the four streams were opened, so the id of the first one's event
    // marks the same point for its siblings, and the replays below use it for b and c as well.
    auto text = streams[0]->text();
    auto idAt = text.find("id: ");
    std::string lastId = text.substr(idAt + 4, text.find('\n', idAt) - idAt - 4);

    // One write to two of them; then a write to each of the others, which every stream
    // sends after anything that came before it.
    ASSERT_EQ(call("PATCH", mine + ".json", R"({"a":2,"b":"three"})", ana_.idToken).status, 200);
    ASSERT_EQ(call("PATCH", mine + ".json", R"({"c":true,"none":0})", ana_.idToken).status, 200);
    ASSERT_TRUE(streams[2]->waitFor(R"("data":true})"));
    ASSERT_TRUE(streams[3]->waitFor(R"("data":0})"));
    ASSERT_TRUE(streams[1]->waitFor(R"("data":"three"})"));
    ASSERT_TRUE(streams[0]->waitFor(R"("data":2})"));
    // The list holds two lines, the first value and one change. The second update touched only c
    // and "none", so it must not show up here.
    EXPECT_EQ(dataOf(*streams[0]), (Lines{first[0].second, R"({"path":"/","data":2})"}));
    EXPECT_EQ(dataOf(*streams[1]), (Lines{first[1].second, R"({"path":"/","data":"three"})"}));
    EXPECT_EQ(dataOf(*streams[2]), (Lines{first[2].second, R"({"path":"/","data":true})"}));
    EXPECT_EQ(dataOf(*streams[3]), (Lines{first[3].second, R"({"path":"/","data":0})"}));
    streams.clear();

    // Resumed from before those writes, each stream replays only its own part of them.
    const std::pair<const char*, Lines> replays[] = {{"a", {R"({"path":"/","data":2})"}},
                                                     {"b", {R"({"path":"/","data":"three"})"}},
                                                     {"c", {R"({"path":"/","data":true})"}}};
    for (auto& [key, lines] : replays) {
        // The id came from a's stream but is given to b and c too: it names a point in the
        // database's writes, and the path alone decides what is replayed from there.
        StreamReader s(server_->url() + mine + "/" + key + ".json", ana_.idToken, lastId);
        ASSERT_TRUE(s.waitFor("\n\n")) << key;
        EXPECT_EQ(dataOf(s), lines) << key;
    }
}

TEST_F(DatabaseOverHttp, StreamsEndWithCancelWhenRulesChangeAndAuthRevokedWhenTheTokenExpires) {
    auto rulesFile = data_.str() + "/rules.json";
    // The temporary stream is closed at the end of the statement, so the rules are fully on disk
    // before the server starts with them. The rewrite below is finished in the same way before
    // reloadRules.
    std::ofstream(rulesFile) << treedb::Rules::defaultsText();
    auto clock = std::make_shared<server::ManualClock>();
    // Tokens live 600 seconds on a clock that only the test moves, so expiry can be approached to
    // the second without waiting.
    start({.rulesFile = rulesFile, .idTokenSeconds = 600, .clock = clock});
    StreamReader controller(server_->url() + "/Controller.json", ana_.idToken);
    ASSERT_TRUE(controller.waitFor("event: put"));
    // The new rules grant reading under Users alone. The stream open on Controller therefore loses
    // its right when they are loaded, and it ends with cancel, not auth_revoked, because its token
    // is still good.
    std::ofstream(rulesFile) << R"({"rules": {"Users": {".read": "auth != null"}}})";
    std::string error;
    ASSERT_TRUE(server_->reloadRules(&error)) << error;
    EXPECT_TRUE(controller.waitFor("event: cancel"));
    EXPECT_TRUE(controller.waitForEnd());

    clock->advance(300);  // half of ana's first token's life
    auto fresh = server_->auth().refresh(ana_.refreshToken);
    ASSERT_TRUE(fresh.ok());
    StreamReader users(server_->url() + "/Users.json", fresh.value->idToken);
    ASSERT_TRUE(users.waitFor("event: put"));
    // The first token runs out; the stream of the fresh one lives on and hears a write.
    clock->advance(301);
    EXPECT_EQ(call("GET", "/Users.json", "", ana_.idToken).status, 401);
    // Writes straight into the database, past HTTP, tokens and rules, so an expired token cannot
    // get in the way of the write that the stream should hear.
    auto set = [&](int spins) {
        auto at = treedb::Path::parse("Users/" + ana_.uid + "/spins");
        ASSERT_TRUE(server_->database().writeAndWait(treedb::WriteRequest::set(*at, spins)).ok());
    };
    set(7);
    EXPECT_TRUE(users.waitFor(R"("data":7})")) << users.text();
    // At its own expiry it ends with auth_revoked, and the token is refused.
    clock->advance(299);
    set(8);
    EXPECT_TRUE(users.waitFor(R"("data":8})")) << users.text();
    clock->advance(1);
    EXPECT_TRUE(users.waitFor("event: auth_revoked"));
    EXPECT_TRUE(users.waitForEnd());
    EXPECT_EQ(call("GET", "/Users.json", "", fresh.value->idToken).status, 401);
}

// Rules that read stored data are checked again when that data changes: at the path a rule
// read, at a node above it, or below it; a write elsewhere cancels no one.
TEST_F(DatabaseOverHttp, AStreamLosesAccessWhenTheDataItsRuleReadsChanges) {
    auto rulesFile = data_.str() + "/rules.json";
    // The raw string has the delimiter x because the rules contain a closing bracket followed by a
    // quote, which would end a plain raw string early.
    std::ofstream(rulesFile) << R"x({"rules": {
        "Controller": {".read": "auth != null && !root.child('Banned').child(auth.uid).exists()"},
        "Ranks": {".read": "auth != null && root.child('Config').hasChild('open')"}}})x";
    start({.rulesFile = rulesFile});
    // Takes the value as JSON text, so "null" deletes the path. It writes directly to the
    // database, which the rules under test do not restrict.
    auto set = [&](const std::string& path, const std::string& value) {
        EXPECT_TRUE(server_->database()
                        .writeAndWait(treedb::WriteRequest::set(*treedb::Path::parse(path),
                                                                json::parse(value)))
                        .ok());
    };
    set("Config/open/since", "1");
    StreamReader ana(server_->url() + "/Controller.json", ana_.idToken);
    StreamReader bo(server_->url() + "/Controller.json", bo_.idToken);
    StreamReader ranks(server_->url() + "/Ranks.json", ana_.idToken);
    ASSERT_TRUE(ana.waitFor("event: put"));
    ASSERT_TRUE(bo.waitFor("event: put"));
    ASSERT_TRUE(ranks.waitFor("event: put"));

    set("Banned/someone-else", "true");  // beside what the rules read
    set("Controller/tick", "1");
    set("Banned/" + ana_.uid, "true");  // the very path ana's rule read
    EXPECT_TRUE(ana.waitFor("event: cancel"));
    EXPECT_TRUE(ana.waitForEnd());
    set("Controller/tick", "2");
    // Bo hears the second tick, so ana's ban has ended ana's stream alone.
    EXPECT_TRUE(bo.waitFor(R"("data":2})"));

    set("Banned", "{\"" + bo_.uid + "\": 1}");  // a node above what bo's rule read, replaced
    EXPECT_TRUE(bo.waitFor("event: cancel"));
    set("Config/open/since", "null");  // below what the Ranks rule read: Config/open is gone
    EXPECT_TRUE(ranks.waitFor("event: cancel"));

    // Each was cancelled once, when its own data changed, and heard nothing after.
    for (auto* s : {&ana, &bo, &ranks}) {
        auto text = s->text();
        // First and last occurrence are the same when there is exactly one. None at all would also
        // compare equal, but the waits above have already seen a cancel in each stream.
        EXPECT_EQ(text.find("event: cancel"), text.rfind("event: cancel"));
    }
    // The first tick came after the ban of someone else and still reached ana, so that unrelated
    // write had not cancelled the stream. The second tick came after ana's own ban and must be
    // absent.
    EXPECT_NE(ana.text().find(R"("data":1})"), std::string::npos);
    EXPECT_EQ(ana.text().find(R"("data":2})"), std::string::npos);
}

TEST_F(DatabaseOverHttp, AStoppedServerKeepsEveryAcknowledgedWrite) {
    start();
    std::string mine = "/Users/" + ana_.uid;
    std::vector<std::thread> writers;
    std::atomic<int> acked{0};
    // Eight threads write 20 keys each, numbered t * 100 + i: thread 0 writes 0 to 19 and thread 7
    // writes 700 to 719. The ranges do not overlap, so each acknowledged write is a child of its
    // own and can be counted.
    for (int t = 0; t < 8; ++t)
        writers.emplace_back([&, t] {
            for (int i = 0; i < 20; ++i) {
                auto r = call("PATCH", mine + "/w.json",
                              "{\"" + std::to_string(t * 100 + i) + "\":1}", ana_.idToken);
                // Counts the writes the server confirmed, which are the ones it has promised to
                // keep. Several threads add to it, so it is atomic.
                if (r.status == 200) ++acked;
            }
        });
    for (auto& w : writers) w.join();
    server_->stop();
    // The server is destroyed as well as stopped, so the database below is opened from the file
    // alone.
    server_.reset();
    std::string error;
    treedb::TreeDb::Options o;
    o.file = data_.str() + "/tree.sqlite";
    auto db = treedb::TreeDb::open(o, &error);
    ASSERT_TRUE(db) << error;
    EXPECT_EQ(db->childrenCount(*treedb::Path::parse("Users/" + ana_.uid + "/w")),
              static_cast<size_t>(acked.load()));
    // Without this the comparison above could pass with few writes or none; all 8 * 20 must have
    // been acknowledged.
    EXPECT_EQ(acked.load(), 160);
}

TEST_F(DatabaseOverHttp, AKeyReusedForAnotherWriteIsRefusedAndAReplayedPushNamesTheFirstChild) {
    start();
    std::string mine = "/Users/" + ana_.uid;
    auto first =
        call("PATCH", mine + ".json", R"({"spins":1})", ana_.idToken, {{"Idempotency-Key", "w-1"}});
    ASSERT_EQ(first.status, 200);
    // Each row differs from the first request in one point: the body, the method or the path. Any
    // one of them is enough to make the reused key an error instead of a replay.
    const struct {
        const char* method;
        std::string path;
        const char* body;
    } others[] = {{"PATCH", mine + ".json", R"({"spins":5})"},
                  {"PUT", mine + ".json", R"({"spins":1})"},
                  {"PATCH", mine + "/x.json", R"({"spins":1})"}};
    for (auto& o : others) {
        auto r = call(o.method, o.path, o.body, ana_.idToken, {{"Idempotency-Key", "w-1"}});
        EXPECT_EQ(r.status, 422) << o.method << " " << o.path << " " << o.body;
        EXPECT_NE(errorOf(r).find("different request"), std::string::npos) << r.body;
    }
    EXPECT_EQ(call("GET", mine + ".json", "", ana_.idToken).body, R"({"spins":1})");

    auto log = "/ActivityLog/" + ana_.uid + "/day.json";
    auto pushed = call("POST", log, R"("Login")", ana_.idToken, {{"Idempotency-Key", "p-1"}});
    ASSERT_EQ(pushed.status, 200);
    // A POST adds a child under a name chosen by the server, so repeating it would normally add a
    // second one. The key makes the answer name the child created the first time.
    auto replayed = call("POST", log, R"("Login")", ana_.idToken, {{"Idempotency-Key", "p-1"}});
    EXPECT_EQ(replayed.status, 200);
    EXPECT_EQ(replayed.headers["idempotent-replayed"], "true");
    EXPECT_EQ(replayed.body, pushed.body);
    auto name = std::string(json::parse(pushed.body).at("name").as_string());
    // The whole log is compared, so a second child would be noticed.
    EXPECT_EQ(call("GET", log, "", ana_.idToken).body, "{\"" + name + "\":\"Login\"}");
}

TEST_F(DatabaseOverHttp, ADisabledUserIsShutOutAtOnceAndItsStreamsEndWithAuthRevoked) {
    start();
    std::string mine = "/Users/" + ana_.uid;
    ASSERT_EQ(call("PATCH", mine + ".json", R"({"spins":2})", ana_.idToken).status, 200);
    StreamReader stream(server_->url() + mine + ".json", ana_.idToken);
    ASSERT_TRUE(stream.waitFor("event: put"));
    // Bo's stream is the control: it must stay open and free of auth_revoked while ana is shut
    // out.
    StreamReader others(server_->url() + "/Users/" + bo_.uid + ".json", bo_.idToken);
    ASSERT_TRUE(others.waitFor("event: put"));

    ASSERT_TRUE(server_->auth().setDisabled(ana_.uid, true).ok());
    EXPECT_TRUE(stream.waitFor("event: auth_revoked"));
    EXPECT_TRUE(stream.waitForEnd());
    // Both reading and writing are refused with 401 although the token has not expired, so the
    // account's state is checked on each request and not just at sign-in.
    for (auto& [method, body] : {std::pair{"GET", ""}, std::pair{"PATCH", R"({"spins":9})"}}) {
        auto r = call(method, mine + ".json", body, ana_.idToken);
        EXPECT_EQ(r.status, 401) << method;
        EXPECT_NE(errorOf(r).find("disabled"), std::string::npos) << r.body;
    }
    EXPECT_EQ(call("GET", "/Users/" + bo_.uid + ".json", "", bo_.idToken).status, 200);
    EXPECT_EQ(others.text().find("auth_revoked"), std::string::npos);

    // Enabled again, the same token works (until it expires).
    ASSERT_TRUE(server_->auth().setDisabled(ana_.uid, false).ok());
    // The value is still the one written before the block, so the refused PATCH with spins 9 left
    // no trace.
    EXPECT_EQ(call("GET", mine + ".json", "", ana_.idToken).body, R"({"spins":2})");
}

TEST_F(DatabaseOverHttp, TakesTheBearerSchemeInAnyCaseAndEachTokenInOneSpellingOnly) {
    start();
    std::string mine = "/Users/" + ana_.uid + ".json";
    // The last entry has two spaces after the scheme, which must be accepted too.
    for (const char* scheme : {"Bearer ", "bearer ", "BEARER  "}) {
        auto r = call("GET", mine, "", "", {{"Authorization", scheme + ana_.idToken}});
        EXPECT_EQ(r.status, 200) << scheme;
    }
    // The signature's last character has bits no byte uses; another value there is another
    // text for the same bytes, and is refused.
    static const std::string alphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string twin = ana_.idToken;
    // Flips the lowest of the character's six bits by its place in the alphabet: 'A' at 0 becomes
    // 'B' at 1, and 'B' becomes 'A'.
    twin.back() = alphabet[alphabet.find(twin.back()) ^ 1];
    EXPECT_EQ(call("GET", mine, "", twin).status, 401);
    // Write numbers do not reveal how many writes the server has taken.
    auto w = call("PUT", "/Users/" + ana_.uid + "/spins.json", "3", ana_.idToken);
    // After a handful of writes the number already exceeds 2 to the power of 40, about 1.1 million
    // million, so it cannot be a plain count from zero.
    EXPECT_GT(std::stoull(w.headers["x-write-seq"]), uint64_t{1} << 40);
}

TEST_F(DatabaseOverHttp, AUserHoldsOnlySoManyStreamsOpenAndAClosedOneMakesRoom) {
    start({.maxStreamsPerUser = 2});
    std::string mine = server_->url() + "/Users/" + ana_.uid + ".json";
    // Held by pointer so that this stream can be closed in the middle of the test while the second
    // stays open.
    auto first = std::make_unique<StreamReader>(mine, ana_.idToken);
    StreamReader second(mine, ana_.idToken);
    ASSERT_TRUE(first->waitFor("event: put"));
    ASSERT_TRUE(second.waitFor("event: put"));
    // An ordinary call is enough here, because the refusal is a complete reply and opens no
    // stream.
    auto third = call("GET", "/Users/" + ana_.uid + ".json", "", ana_.idToken,
                      {{"Accept", "text/event-stream"}});
    EXPECT_EQ(third.status, 429);
    EXPECT_NE(errorOf(third).find("Too many open event streams"), std::string::npos);
    StreamReader others(server_->url() + "/Users/" + bo_.uid + ".json", bo_.idToken);
    EXPECT_TRUE(others.waitFor("event: put"));  // another user is not affected
    // Once the server has seen the close (its listener is gone), there is room for one more:
    // counted on the server's side, not by how many tries a loaded machine allows.
    const auto listening = server_->database().stats().listeners;
    first.reset();
    while (server_->database().stats().listeners >= listening) std::this_thread::yield();
    StreamReader again(mine, ana_.idToken);
    EXPECT_TRUE(again.waitFor("event: put"));
}

}  // namespace

namespace {
TEST_F(DatabaseOverHttp, AUsersDataBudgetAndTheReadLimitAnswer413AndChangeNothing) {
    // With rows of roughly 180 bytes, two lines take about 360 of the 500 bytes and a third would
    // make 540. The read limit of three values is tested separately in the second half.
    start({.maxReadValues = 3, .dataBudgetPerUserBytes = 500});
    std::string log = "/ActivityLog/" + ana_.uid + "/2026-12-23";
    std::string line(120, 'a');  // each line's row is some 180 bytes with its path
    ASSERT_EQ(call("PUT", log + "/10:00:00.json", "\"" + line + "\"", ana_.idToken).status, 200);
    ASSERT_EQ(call("PUT", log + "/10:00:01.json", "\"" + line + "\"", ana_.idToken).status, 200);
    // A third line takes ana past 500 bytes; bo's own budget is untouched by hers.
    auto refused = call("PUT", log + "/10:00:02.json", "\"" + line + "\"", ana_.idToken);
    EXPECT_EQ(refused.status, 413);
    EXPECT_NE(errorOf(refused).find("Data budget exceeded"), std::string::npos) << refused.body;
    // The refused line is absent, not cut short.
    EXPECT_EQ(call("GET", log + "/10:00:02.json", "", ana_.idToken).body, "null");
    EXPECT_EQ(call("PUT", "/ActivityLog/" + bo_.uid + "/d/t.json", "\"" + line + "\"", bo_.idToken)
                  .status,
              200);
    // Deleting makes room again.
    EXPECT_EQ(call("DELETE", log + "/10:00:00.json", "", ana_.idToken).status, 200);
    // The same line that was refused now fits, because the deletion has given its bytes back.
    EXPECT_EQ(call("PUT", log + "/10:00:02.json", "\"" + line + "\"", ana_.idToken).status, 200);
    // Empties the log so that its bytes do not weigh on the profile values written next.
    ASSERT_EQ(call("DELETE", log + ".json", "", ana_.idToken).status, 200);

    // Three values may be read at once (and streamed from), not four.
    std::string mine = "/Users/" + ana_.uid;
    ASSERT_EQ(
        call("PATCH", mine + ".json", R"({"spins":1,"tokens":2,"points":3})", ana_.idToken).status,
        200);
    EXPECT_EQ(call("GET", mine + ".json", "", ana_.idToken).body,
              R"({"points":3,"spins":1,"tokens":2})");
    // Writing a fourth value succeeds: the read limit does not restrict what may be stored, only
    // how much one read returns.
    ASSERT_EQ(call("PATCH", mine + ".json", R"({"rate":4})", ana_.idToken).status, 200);
    auto big = call("GET", mine + ".json", "", ana_.idToken);
    EXPECT_EQ(big.status, 413);
    EXPECT_NE(errorOf(big).find("read a deeper path"), std::string::npos) << big.body;
    // Opening a stream would send the whole value first, so it is refused by the same limit as the
    // plain read.
    auto stream = call("GET", mine + ".json", "", ana_.idToken, {{"Accept", "text/event-stream"}});
    EXPECT_EQ(stream.status, 413);
    // The limit counts the values under the requested path, so a single one of the four can still
    // be read.
    EXPECT_EQ(call("GET", mine + "/rate.json", "", ana_.idToken).body, "4");
}
}  // namespace
