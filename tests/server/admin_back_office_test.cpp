// The back office's building blocks: operator passwords and sessions, the fraud checks,
// and the operator actions on a real database (queue, settlement, switches, address list).
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <boost/json.hpp>
#include <condition_variable>

#include "server/admin/admin_store.h"
#include "server/admin/back_office.h"
#include "server/admin/fraud_checks.h"
#include "server/admin/operator_sessions.h"
#include "server/admin/password_hash.h"
#include "server/auth/auth_service.h"
#include "server/treedb/tree_db.h"
#include "test_support.h"

namespace {
namespace json = boost::json;
using namespace admin;

// Covers both directions of the stored form: hashPassword writes it, verifyPassword reads it back,
// and checkStoredHash says what is wrong with it, an empty string meaning nothing is.
TEST(OperatorPassword, MatchesOnlyItsOwnPasswordAndRefusesBrokenStoredForms) {
    auto stored = hashPassword("correct horse battery", 1000);
    EXPECT_TRUE(verifyPassword("correct horse battery", stored));
    EXPECT_FALSE(verifyPassword("correct horse batterY", stored));
    EXPECT_FALSE(verifyPassword("", stored));
    // Two hashes of one password differ (fresh salt) and both verify.
    auto again = hashPassword("correct horse battery", 1000);
    EXPECT_NE(stored, again);
    EXPECT_TRUE(verifyPassword("correct horse battery", again));
    EXPECT_EQ(checkStoredHash(stored), "");
    // Each form breaks at a different point: no separators, another scheme name, a second field
    // that is not a number, a zero there, and a real hash short of its last four characters. The
    // last one matters because comparing only the characters present would accept a truncated
    // hash.
    for (std::string broken :
         {std::string("plain"), std::string("sha1$1000$abc$def"),
          std::string("pbkdf2-sha256$x$c2FsdHNhbHQ$AAAA"),
          std::string("pbkdf2-sha256$0$c2FsdHNhbHQ$AAAA"), stored.substr(0, stored.size() - 4)}) {
        EXPECT_NE(checkStoredHash(broken), "") << broken;
        // A broken form must count as a mismatch even with the right password, and must not throw.
        EXPECT_FALSE(verifyPassword("correct horse battery", broken)) << broken;
    }
}

// The sessions read the time through a callback, so a test moves the clock by adding seconds to
// now instead of waiting. Each test gets a new fixture and so starts with no failures and no
// sessions.
struct SessionsFixture : ::testing::Test {
    // Declared before sessions because members are initialised in order and the clock callback
    // reads this field.
    int64_t now = 1'000'000;
    OperatorSessions sessions{{{"ana", hashPassword("ana-password-1", 1000)},
                               {"bo", hashPassword("bo-password-22", 1000)}},
                              SessionOptions{},
                              [this] { return now; }};
};

// Five failures lock the name and the address separately, for 15 minutes. The clock stands still
// during the guesses, so the lock runs from 1,000,000.
TEST_F(SessionsFixture, FailedLoginsLockTheNameAndTheAddressForAWhile) {
    for (int i = 0; i < 5; ++i) {
        auto r = sessions.login("ana", "guess" + std::to_string(i), "10.0.0.1");
        EXPECT_FALSE(r.session);
        // The fifth failure still gets the ordinary refusal; throttling shows from the sixth try
        // on.
        EXPECT_FALSE(r.throttled) << i;
    }
    // The right password is now refused unseen, from any address, for the locked name...
    auto locked = sessions.login("ana", "ana-password-1", "10.0.0.2");
    EXPECT_TRUE(locked.throttled);
    EXPECT_FALSE(locked.session);
    // ...and the guessing address cannot try another name either.
    EXPECT_TRUE(sessions.login("bo", "bo-password-22", "10.0.0.1").throttled);
    // The same name and password work from an unused address, so the refusal just before came from
    // the address and not from a lock on "bo".
    EXPECT_TRUE(sessions.login("bo", "bo-password-22", "10.0.0.3").session);
    // At 1,000,899 the lock still holds, and at 1,000,901 it is gone. The refused try at 1,000,899
    // does not extend it, or the login two seconds later would fail.
    now += 15 * 60 - 1;
    EXPECT_TRUE(sessions.login("ana", "ana-password-1", "10.0.0.2").throttled);
    now += 2;
    EXPECT_TRUE(sessions.login("ana", "ana-password-1", "10.0.0.2").session);
    // Failures spread out over hours never add up to a lock.
    for (int i = 0; i < 8; ++i) {
        // Eight failures are more than the five that lock, but at one an hour the older ones have
        // stopped counting by the time the next arrives.
        now += 3600;
        EXPECT_FALSE(sessions.login("bo", "wrong", "10.0.0.5").throttled) << i;
    }
    // An unknown name is refused like a wrong password.
    auto unknown = sessions.login("mallory", "ana-password-1", "10.0.0.4");
    EXPECT_FALSE(unknown.session);
    // The text names both possibilities, so the reply does not give away whether the operator name
    // exists.
    EXPECT_EQ(unknown.error, "Wrong operator name or password");
}

// Two limits run side by side: 30 minutes since the last use and 12 hours since login. The steps
// are chosen so that only one of them can be the cause of each ending.
TEST_F(SessionsFixture, SessionsEndWhenIdleAtTheirLifetimeOrOnLogout) {
    auto s = sessions.login("ana", "ana-password-1", "127.0.0.1").session;
    ASSERT_TRUE(s);
    EXPECT_EQ(s->id.size(), 64u);
    // The CSRF token is put into pages, so if it equalled the id, reading a page would be enough
    // to take over the session.
    EXPECT_NE(s->id, s->csrf);
    // Used every 29 minutes it lives on, until 12 hours after login.
    for (int i = 0; i < 24; ++i) {
        // A successful find restarts the idle time. After 24 steps the session is 696 minutes old,
        // still under the 720 of its lifetime.
        now += 29 * 60;
        ASSERT_TRUE(sessions.find(s->id)) << i;
    }
    // Now 725 minutes after login but only 29 after the last use, so it is the lifetime that ends
    // the session.
    now += 29 * 60;
    EXPECT_FALSE(sessions.find(s->id));

    auto idle = sessions.login("ana", "ana-password-1", "127.0.0.1").session;
    // One second past the idle limit, with the lifetime barely begun.
    now += 30 * 60 + 1;
    EXPECT_FALSE(sessions.find(idle->id));

    auto out = sessions.login("bo", "bo-password-22", "127.0.0.1").session;
    sessions.logout(out->id);
    // The clock has not moved since login, so only the logout can have ended this session.
    EXPECT_FALSE(sessions.find(out->id));
    EXPECT_FALSE(sessions.find(""));
}

// A small table of players: the honest ones add up; the others are caught.
TEST(FraudChecks, FlagBalancesTheLogDoesNotExplainAndOutlyingEarners) {
    // Builds one player from what the record claims (points, tokens) and what the log and
    // cash-outs can explain; the checks compare the two sides.
    auto player = [](std::string uid, double points, int64_t tokens,
                     std::vector<std::pair<std::string, std::string>> log,
                     std::vector<std::pair<std::string, std::string>> cashouts = {}) {
        LedgerInput p;
        p.uid = uid;
        p.email = uid + "@example.com";
        p.recordPoints = points;
        p.recordTokens = tokens;
        p.log = std::move(log);
        p.cashouts = std::move(cashouts);
        // The amount a screen-out is worth in the replay, whatever figure its log line mentions.
        p.screenoutPayout = 5;
        return p;
    };
    // Later checks pick players by position (0, 4 and 6), so adding or reordering entries means
    // changing those indexes.
    std::vector<LedgerInput> players = {
        // Wheel prizes, a redemption, a survey, a screen-out, then a cash-out that evening.
        player(
            "honest", 10.5 + 200 + 5 - 0, 2500,
            {{"2024-01-05 10:00:00", "reward tokens 100000 total tokens : 100000"},
             {"2024-01-05 10:05:00", "Redeem Points : 10.5 Tokens : 0 Spins : 0"},
             {"2024-01-05 11:00:00", "survey_completed : Points : 200  Advertising Id :  Ip : 1"},
             {"2024-01-05 11:30:00", "Survey_User_Not_Eligible : Reward Points : 90 Ip : 1"},
             {"2024-01-06 09:00:00", "reward tokens 2500 total tokens : 2500"}}),
        player(
            "casher", 1000, 0,
            {{"2024-01-05 10:00:00", "survey_completed : Points : 3000  Advertising Id :  Ip : "},
             {"2024-01-06 10:00:00", "survey_completed : Points : 3000  Advertising Id :  Ip : "}},
            {{"2024-01-05", "$5"}}),
        // Wrote its own balances: more tokens and points than it ever won.
        player("minted", 99999, 1000000,
               {{"2024-01-05 10:00:00", "reward tokens 500 total tokens : 500"}}),
        player("nolog", 0, 0, {}),
        player(
            "survey1", 1200, 0,
            {{"2024-01-05 10:00:00", "survey_completed : Points : 1200  Advertising Id :  Ip : "}}),
        player(
            "survey2", 1000, 0,
            {{"2024-01-05 10:00:00", "survey_completed : Points : 1000  Advertising Id :  Ip : "}}),
        // Logged, so its balance adds up, but it earns fifty times what the others do.
        player("farmer", 50000, 0,
               {{"2024-01-05 10:00:00",
                 "survey_completed : Points : 50000  Advertising Id :  Ip : "}}),
    };
    auto mismatches = balanceMismatches(players);
    // Only "minted" is caught. "casher" holds 1000 points although its log shows 6000 earned, and
    // "nolog" has an empty log that agrees with its zero balances.
    ASSERT_EQ(mismatches.size(), 1u);
    EXPECT_EQ(mismatches[0].uid, "minted");
    // One entry reports both balances, tokens first, and whole point values appear without
    // decimals.
    EXPECT_EQ(mismatches[0].reason, "tokens: record 1000000, log 500; points: record 99999, log 0");

    auto honest = replayLedger(players[0]);
    // The redemption line leaves 0 of the first 100000 tokens, and the next day's prize brings the
    // total to 2500.
    EXPECT_EQ(honest.tokens, 2500);
    // 10.5 redeemed, 200 from the survey and 5 for the screen-out make 215.5; the 90 in the
    // screen-out line is not used.
    EXPECT_DOUBLE_EQ(honest.points, 215.5);
    // Days are counted, not lines: four lines on 5 January and one on 6 January give 2.
    EXPECT_EQ(honest.activeDays, 2);

    // "farmer" passes the balance check because its log explains every point, so only comparison
    // with the other earners finds it. "minted" claims even more points but is not listed, since
    // its log shows none earned.
    auto outliers = earningOutliers(players);
    ASSERT_EQ(outliers.size(), 1u);
    EXPECT_EQ(outliers[0].uid, "farmer");
    // Too few earners to judge: nobody is an outlier.
    EXPECT_TRUE(earningOutliers({players[4], players[6]}).empty());
}

TEST(AuditStore, RefusesChangesToPastEntriesAndExportsSafeCsv) {
    testsupport::TempDir dir;
    std::string file = dir.str() + "/admin.sqlite";
    std::string error;
    auto store = AdminStore::open(file, &error);
    ASSERT_TRUE(store) << error;
    // The id starts as 0 and append fills in the real one, which is why the entries are not const.
    AuditEntry a{0,
                 100,
                 "ana",
                 "web",
                 "cashout.paid",
                 "u1/05 Jan 2024",
                 "$5 to =HYPERLINK(\"http://x\"); note: paid, \"ok\""};
    ASSERT_TRUE(store->append(a, &error)) << error;
    AuditEntry b{0, 101, "bo", "cli", "switch.set", "avgCpm", "2.5 -> 3"};
    ASSERT_TRUE(store->append(b, &error));
    EXPECT_EQ(a.id, 1);
    EXPECT_EQ(b.id, 2);

    // A second connection to the same file goes round AdminStore, so the refusals below have to
    // come from the database itself.
    sqlite3* raw = nullptr;
    ASSERT_EQ(sqlite3_open(file.c_str(), &raw), SQLITE_OK);
    // Neither statement has a WHERE clause, so each aims at both stored entries; the export below
    // shows them unchanged.
    for (const char* sql : {"UPDATE audit SET operator = 'eve'", "DELETE FROM audit"})
        EXPECT_NE(sqlite3_exec(raw, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sql;
    sqlite3_close(raw);

    // Oldest entry first, with CRLF line ends. Only the field holding commas and quotes is quoted,
    // with its inner quotes doubled; its "=" stands in the middle, so no apostrophe is added.
    EXPECT_EQ(store->csv(),
              "id,at,operator,channel,action,target,detail\r\n"
              "1,100,ana,web,cashout.paid,u1/05 Jan 2024,"
              "\"$5 to =HYPERLINK(\"\"http://x\"\"); note: paid, \"\"ok\"\"\"\r\n"
              "2,101,bo,cli,switch.set,avgCpm,2.5 -> 3\r\n");
    // A spreadsheet would run a field starting with "=" or "-" as a formula; the leading
    // apostrophe makes it plain text. A negative number gets the same treatment.
    EXPECT_EQ(csvField("=1+2"), "'=1+2");
    EXPECT_EQ(csvField("-5"), "'-5");
    // The filter text matches the target "u1/05 Jan 2024" of the first entry and nothing in the
    // second.
    EXPECT_EQ(store->recent(10, "u1").size(), 1u);
}

// The actions on a real server's database and sign-in service.
class BackOfficeActions : public ::testing::Test {
  protected:
    void SetUp() override {
        server::ServeOptions o;
        o.dataDir = data_.str();
        std::string error;
        server_ = server::Server::start(o, &error);
        ASSERT_TRUE(server_) << error;
        store_ = AdminStore::open("", &error);
        // The office works on the running server's own database and sign-in service, so its
        // changes are visible to players at once. The callback reads now_ on each call.
        office_ = std::make_unique<BackOffice>(server_->database(), server_->auth(), *store_,
                                               [this] { return now_; });
    }
    // Writes straight to the database, past the office, so seeding leaves no audit entry. It waits
    // for the write to finish, so a read right after sees the value.
    void put(const std::string& path, const std::string& jsonText) {
        auto p = treedb::Path::parse(path);
        ASSERT_TRUE(server_->database()
                        .writeAndWait(treedb::WriteRequest::set(*p, json::parse(jsonText)))
                        .ok());
    }
    // A path with nothing stored gives JSON null, which the switch test relies on for an unknown
    // key.
    json::value at(const std::string& path) {
        return server_->database().read(*treedb::Path::parse(path)).value;
    }
    // A request is spread over three places: the player's record, the payout address in Settings,
    // and History under the day as key. The "pay-" prefix lets a test tell the payout address from
    // the account's email. Arguments are pasted into JSON unescaped, so they must not contain
    // quotes or backslashes.
    void seedRequest(const std::string& uid, const std::string& email, const std::string& day,
                     const std::string& amount) {
        put("Users/" + uid,
            R"({"email":")" + email +
                R"(","points":10,"videoWatchedCount":7,"surveyCompletedCount":2,"totalRevenue":0.5})");
        put("Settings/" + uid, R"({"paypalEmail":"pay-)" + email + R"("})");
        put("History/" + uid + "/" + day,
            R"({"paymentAmount":")" + amount +
                R"(","status":"Pending","totalImpr":4,"totalSurvey":2,"surveyPointsEarned":30,"screenoutCount":1})");
    }
    // Members are destroyed in reverse order: the office goes before the store and server it was
    // built on, and the directory goes after the server using it.
    testsupport::TempDir data_;
    std::unique_ptr<server::Server> server_;
    std::unique_ptr<AdminStore> store_;
    std::unique_ptr<BackOffice> office_;
    int64_t now_ = 1'704'448'800;  // 2024-01-05 10:00 UTC
    Actor ana_{"ana", "web"};
};

TEST_F(BackOfficeActions, QueueListsPendingRequestsOldestFirstAndPaysEachOnce) {
    seedRequest("u1", "ann@example.com", "05 Jan 2024", "$20");
    seedRequest("u2", "bea@example.com", "28 Dec 2023", "$5");
    seedRequest("u3", "cid@example.com", "not a date", "$10");
    // Already paid, so it must stay out of the queue: four requests are stored and three are
    // listed.
    put("History/u1/01 Jan 2024", R"({"paymentAmount":"$5","status":"Paid"})");

    auto queue = office_->pendingCashouts();
    ASSERT_EQ(queue.size(), 3u);
    // The order follows the parsed date. Compared as text, "05 Jan 2024" would come before "28 Dec
    // 2023".
    EXPECT_EQ(queue[0].uid, "u2");
    EXPECT_EQ(queue[1].uid, "u1");
    EXPECT_EQ(queue[2].uid, "u3");  // a key that is not a date goes last
    EXPECT_EQ(queue[1].email, "ann@example.com");
    EXPECT_EQ(queue[1].paypalEmail, "pay-ann@example.com");
    EXPECT_EQ(queue[1].amount, "$20");
    EXPECT_EQ(queue[1].isoDay, "2024-01-05");
    EXPECT_DOUBLE_EQ(queue[1].dollars, 20);

    // The player's history listener sees the new status.
    std::mutex m;
    std::condition_variable cv;
    std::vector<std::string> seen;
    // The listener first reports the value already stored and then each change, so one settlement
    // gives two events.
    auto id = server_->database().listen(
        *treedb::Path::parse("History/u1/05 Jan 2024/status"), [&](const treedb::Event& e) {
            std::lock_guard lock(m);
            seen.push_back(e.data.is_string() ? std::string(e.data.get_string()) : "?");
            cv.notify_all();
        });
    auto paid = office_->settleCashout(ana_, "u1", "05 Jan 2024", true, "PayPal 7XK");
    EXPECT_TRUE(paid.ok()) << paid.message;
    {
        std::unique_lock lock(m);
        // Waits for the second event, as the first is only the starting value. The condition also
        // covers events that arrived before the wait began.
        cv.wait(lock, [&] { return seen.size() >= 2; });
    }
    // The callback holds references to the local mutex, condition variable and vector, so it has
    // to be removed before they go out of scope; after this, seen can be read without the lock.
    server_->database().unlisten(id);
    EXPECT_EQ(seen, (std::vector<std::string>{"Pending", "Paid"}));
    // Settling changes the status and leaves the rest of the request in place.
    EXPECT_EQ(at("History/u1/05 Jan 2024/paymentAmount"), json::value("$20"));

    // Twice is impossible: by the same or another operator, on the web or the command line,
    // and also after the player wrote "Pending" back into the record.
    EXPECT_EQ(office_->settleCashout(ana_, "u1", "05 Jan 2024", true, "").status, 409);
    EXPECT_EQ(office_->settleCashout({"bo", "cli"}, "u1", "05 Jan 2024", false, "").status, 409);
    put("History/u1/05 Jan 2024/status", R"("Pending")");
    // The stored status is "Pending" again at this point, so the refusal cannot rest on the status
    // alone.
    EXPECT_EQ(office_->settleCashout(ana_, "u1", "05 Jan 2024", true, "").status, 409);
    // u2 and u3 remain; u1 stays out despite its rewritten status.
    EXPECT_EQ(office_->pendingCashouts().size(), 2u);

    EXPECT_EQ(office_->settleCashout(ana_, "u2", "28 Dec 2023", false, "duplicate account").status,
              200);
    EXPECT_EQ(at("History/u2/28 Dec 2023/status"), json::value("Rejected"));
    // This one was seeded as paid and not settled through the office, so here the stored status
    // alone has to refuse it.
    EXPECT_EQ(office_->settleCashout(ana_, "u1", "01 Jan 2024", true, "").status, 409);
    EXPECT_EQ(office_->settleCashout(ana_, "u9", "05 Jan 2024", true, "").status, 404);
    // A day that tries to climb to another branch is answered as an unknown request.
    EXPECT_EQ(office_->settleCashout(ana_, "u1", "../Controller", true, "").status, 404);

    auto log = store_->recent(10);
    // The two settlements that went through are logged; the six refused calls leave no entry. The
    // newest comes first, so log[1] is the earlier one.
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[1].action, "cashout.paid");
    EXPECT_EQ(log[1].target, "u1/05 Jan 2024");
    EXPECT_EQ(log[1].detail, "$20 to pay-ann@example.com; note: PayPal 7XK");
    EXPECT_EQ(log[0].action, "cashout.rejected");
    EXPECT_EQ(log[0].at, now_);
}

TEST_F(BackOfficeActions, SwitchesTakeOnlyValuesOfTheirType) {
    struct Case {
        const char* key;
        const char* input;
        int status;
        const char* stored;  // JSON after the call
    };
    // The rows run in order on one database, so a refused row expects the value left by the last
    // accepted one. " 4 " is trimmed and kept as a decimal, while 9999999999 is a whole number but
    // too large for 32 bits.
    const Case cases[] = {
        {"avgCpm", "3.75", 200, "3.75"},
        {"avgCpm", "abc", 400, "3.75"},
        {"avgCpm", "nan", 400, "3.75"},
        {"avgCpm", " 4 ", 200, "4.0"},
        {"VideoOrReward", "1", 200, "1"},
        {"VideoOrReward", "1.5", 400, "1"},
        {"VideoOrReward", "9999999999", 400, "1"},
        {"isFraudIpCheckEnable", "TRUE", 200, "true"},
        {"isFraudIpCheckEnable", "yes", 400, "true"},
        {"surveyScreenoutPayout", "", 400, "5"},
        {"noSuchSwitch", "1", 404, "null"},
    };
    for (auto& c : cases) {
        auto o = office_->setSwitch(ana_, c.key, c.input);
        EXPECT_EQ(o.status, c.status) << c.key << " " << c.input << ": " << o.message;
        // Comparing the serialized text tells 4.0 from 4, so the stored number type is checked as
        // well as the value.
        EXPECT_EQ(treedb::serializeSorted(at(std::string("Controller/") + c.key)), c.stored)
            << c.key << " " << c.input;
    }
    auto list = office_->switches();
    ASSERT_GE(list.size(), 8u);
    EXPECT_EQ(list[0].key, "avgCpm");
    EXPECT_EQ(list[0].type, "decimal");
    EXPECT_EQ(store_->recent(100).size(), 4u);  // only the accepted changes
}

TEST_F(BackOfficeActions, FraudListStaysNumberedWithoutGaps) {
    // ip_2 is missing and "note" is not a numbered key, so only ip_1 counts as read.
    put("FraudIps", R"({"ip_1":"203.0.45.1","ip_3":"198.51","note":"x"})");
    auto entries = office_->fraudIps();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_TRUE(entries[0].read);
    EXPECT_EQ(entries[1].key, "ip_3");
    EXPECT_FALSE(entries[1].read);  // after the gap: never compared by the game
    EXPECT_FALSE(entries[2].read);

    EXPECT_EQ(office_->addFraudIp(ana_, "10.1").status, 200);
    // Adding closes the gap first: 198.51 moves from ip_3 to ip_2 and the new entry takes ip_3.
    // Keys that are not numbered stay untouched.
    EXPECT_EQ(treedb::serializeSorted(at("FraudIps")),
              R"({"ip_1":"203.0.45.1","ip_2":"198.51","ip_3":"10.1","note":"x"})");
    EXPECT_EQ(office_->addFraudIp(ana_, "10.1").status, 409);
    // An entry has two to four parts, each from 0 to 255 without leading zeros; "10.1" was
    // accepted above, while "10" alone is too short.
    for (const char* bad : {"10", "1.2.3.4.5", "256.1", "a.b", "10..1", "", "01.2", "::1"})
        EXPECT_EQ(office_->addFraudIp(ana_, bad).status, 400) << bad;

    EXPECT_EQ(office_->removeFraudIp(ana_, "ip_1").status, 200);
    EXPECT_EQ(treedb::serializeSorted(at("FraudIps")),
              R"({"ip_1":"198.51","ip_2":"10.1","note":"x"})");
    EXPECT_EQ(office_->removeFraudIp(ana_, "ip_7").status, 404);
    // The first removal moves 10.1 down into ip_1, so the same key removes it in the second call.
    EXPECT_EQ(office_->removeFraudIp(ana_, "ip_1").status, 200);
    EXPECT_EQ(office_->removeFraudIp(ana_, "ip_1").status, 200);
    EXPECT_EQ(treedb::serializeSorted(at("FraudIps")), R"({"note":"x"})");
}

TEST_F(BackOfficeActions, PlayersAreFoundBlockedAndCountedOnTheDashboard) {
    auto ana = testsupport::signUp(*server_, "ana@example.com");
    put("Users/" + ana.uid,
        R"({"email":"Ana@Example.com","points":3,"tokens":40,"totalRevenue":1.5})");
    put("Users/other", R"({"email":"zed@example.com","totalRevenue":0.25})");
    put("ActivityLog/" + ana.uid + "/2024-01-05",
        R"({"2024-01-05 09:00:00":"Login","2024-01-05 09:01:00":"reward_video_done \n Network : x",)"
        R"("2024-01-05 09:02:00":"Reward revenue Paid : 0.02","2024-01-05 09:03:00":"survey_completed : Points : 5"})");
    put("ActivityLog/other/2024-01-04", R"({"2024-01-04 09:00:00":"Login"})");
    // This replaces the whole record of "other", so its totalRevenue is now 0.5 and no longer
    // 0.25.
    seedRequest("other", "zed@example.com", "04 Jan 2024", "$10");

    auto found = office_->findPlayers("ana@EXAMPLE");
    ASSERT_EQ(found.size(), 1u);
    EXPECT_EQ(found[0].uid, ana.uid);
    EXPECT_EQ(office_->findPlayers(ana.uid).size(), 1u);
    EXPECT_TRUE(office_->findPlayers("nobody").empty());
    auto lines = office_->activity(ana.uid, "2024-01-05");
    ASSERT_EQ(lines.size(), 4u);
    EXPECT_EQ(lines[0].second, "Login");

    EXPECT_FALSE(office_->player(ana.uid)->at("disabled").as_bool());
    EXPECT_TRUE(office_->setDisabled(ana_, ana.uid, true).ok());
    // At once: the token in hand is refused, and so is a refresh.
    std::string why;
    EXPECT_FALSE(server_->auth().verifyIdToken(ana.idToken, &why));
    EXPECT_FALSE(server_->auth().refresh(ana.refreshToken).ok());
    EXPECT_TRUE(office_->player(ana.uid)->at("disabled").as_bool());
    EXPECT_TRUE(office_->setDisabled(ana_, ana.uid, false).ok());
    EXPECT_FALSE(office_->player(ana.uid)->at("disabled").as_bool());
    // The same token works again once the block is lifted, so blocking is a state of the account
    // looked up at each check and does not spoil the token.
    EXPECT_TRUE(server_->auth().verifyIdToken(ana.idToken, &why)) << why;
    EXPECT_EQ(office_->setDisabled(ana_, "nobody", true).status, 404);

    // Fixes the process's time zone so that now_ falls on 2024-01-05 on any machine; at UTC+14 it
    // would already be the 6th. The setting stays in force for later tests in the same process.
    setenv("TZ", "UTC", 1);
    tzset();
    auto d = office_->dashboard(3);
    ASSERT_EQ(d.days.size(), 3u);
    EXPECT_EQ(d.days[2].day, "2024-01-05");
    // One player with four log lines today counts once; "other" was active only the day before.
    EXPECT_EQ(d.today.activePlayers, 1);
    EXPECT_EQ(d.today.videos, 1);
    EXPECT_EQ(d.today.surveys, 1);
    // Today's revenue comes from the log line, not from the totals in the players' records.
    EXPECT_DOUBLE_EQ(d.today.revenue, 0.02);
    EXPECT_EQ(d.days[1].activePlayers, 1);
    EXPECT_EQ(d.players, 2);
    // 1.5 from the first player plus 0.5 from the record that seedRequest wrote.
    EXPECT_DOUBLE_EQ(d.totalRevenue, 2.0);
    EXPECT_EQ(d.pendingCashouts, 1);
    EXPECT_DOUBLE_EQ(d.pendingDollars, 10);
}

}  // namespace
