// The ranking script on a real server: board order, the reporter's own row, hostile fields.
#include <gtest/gtest.h>

#include "ranking_fixture.h"

namespace {

using rankingtest::Player;
using rankingtest::RankingServer;

// Drives the ranking script over HTTP and checks the board it sends back. Tests report standings
// with control() and read the order with board(), which is itself a getrank report and so stores
// the standing of the player it is given. The player passed to board() must therefore carry the
// values the test expects to find. Refusals, wrong secrets and exhausted allowances are judged by
// the status of the reply.
std::string str(const boost::json::value& v) { return std::string(v.as_string()); }

TEST(RankingBoard, GetrankSendsTheTopTenThenTheReportersOwnRowWithItsRealRank) {
    RankingServer server;
    // 60 players: level 60 - i, so device "p<i>" ranks i + 1.
    for (int i = 0; i < 60; ++i) {
        Player p{"p" + std::to_string(i), "Name " + std::to_string(i), 100, 60 - i};
        ASSERT_EQ(server.control("update", p).status, 200);
    }
    // Level 60 - 56 = 4 and experience 100 repeat what p56 reported above, so asking for the board
    // does not move it.
    Player me{"p56", "Name 56", 100, 4};
    auto items = server.board(me);
    ASSERT_EQ(items.size(), 11u);
    for (int i = 0; i < 10; ++i) {
        auto& row = items[i].as_object();
        EXPECT_EQ(str(row["User"]), "p" + std::to_string(i));
        EXPECT_EQ(str(row["Rank"]), std::to_string(i + 1));
        EXPECT_EQ(row["Level"].as_int64(), 60 - i) << "Level is a JSON number";
        EXPECT_EQ(str(row["EXP"]), "100") << "EXP is text";
    }
    auto& own = items[10].as_object();
    EXPECT_EQ(str(own["User"]), "p56");
    // The row comes eleventh in the reply but keeps its place among all 60 players: index 56 is
    // rank 57.
    EXPECT_EQ(str(own["Rank"]), "57");
    // The fields in the record's order.
    std::vector<std::string> keys;
    // A parsed Boost.JSON object iterates in the order of the text, so this compares the order in
    // which the server wrote the fields.
    for (auto& kv : own) keys.emplace_back(kv.key());
    EXPECT_EQ(keys, (std::vector<std::string>{"User", "Name", "EXP", "Level", "Rank", "Credit",
                                              "Avatar"}));

    Player leader{"p0", "Name 0", 100, 60};
    EXPECT_EQ(server.board(leader).size(), 10u) << "no extra row for a player among the ten";
}

TEST(RankingBoard, OrderIsLevelThenExperienceThenWhoReachedTheStandingFirst) {
    RankingServer server;
    // Level counts first, so b comes last in spite of its 900 experience. On level 3, d leads with
    // 501, and a and c tie at 500.
    Player a{"a", "A", 500, 3}, b{"b", "B", 900, 2}, c{"c", "C", 500, 3}, d{"d", "D", 501, 3};
    // The order of these reports settles the tie: a reports before c and must rank above it.
    for (auto* p : {&a, &b, &c, &d}) ASSERT_EQ(server.control("update", *p).status, 200);
    // Asks as b, whose standing stays the same through the whole test, so reading the board does
    // not disturb the ties.
    auto order = [&] {
        std::vector<std::string> out;
        for (auto& row : server.board(b)) out.push_back(str(row.as_object()["User"]));
        return out;
    };
    EXPECT_EQ(order(), (std::vector<std::string>{"d", "a", "c", "b"}));
    // Reporting the same standing again keeps a's place; c reaching 501 after d ranks below d.
    ASSERT_EQ(server.control("update", a).status, 200);
    c.exp = 501;
    ASSERT_EQ(server.control("update", c).status, 200);
    EXPECT_EQ(order(), (std::vector<std::string>{"d", "c", "a", "b"}));
    // The board survives a restart with its ties.
    server.start();
    // start() replaces the server but keeps the directory, so the order must come from what was
    // stored, including who reached 501 first.
    EXPECT_EQ(order(), (std::vector<std::string>{"d", "c", "a", "b"}));
}

TEST(RankingBoard, NamesAreStoredAsGivenAndComeBackAsJsonText) {
    RankingServer server;
    // All of these are acceptable names and must come back byte for byte. "%00%2F.." is sent with
    // its percent signs encoded, so it would change if the server decoded it twice.
    const std::string hostile[] = {"x'); DROP TABLE board_players;--", "<b>Bold</b> & \"q\"",
                                   "<color=red>RED</color>", "Ünïcødé 🎰", "%00%2F.."};
    for (size_t i = 0; i < std::size(hostile); ++i) {
        Player p{"h" + std::to_string(i), hostile[i], 10, 1};
        // getrank stores the report and returns the board, so one request covers the whole round
        // trip.
        auto r = server.control("getrank", p);
        ASSERT_EQ(r.status, 200) << hostile[i];
        EXPECT_NE(r.headers["content-type"].find("application/json"), std::string::npos);
        bool found = false;
        auto reply = boost::json::parse(r.body);
        for (auto& row : reply.as_object()["Items"].as_array())
            if (str(row.as_object()["User"]) == p.device) {
                EXPECT_EQ(str(row.as_object()["Name"]), hostile[i]);
                found = true;
            }
        EXPECT_TRUE(found) << hostile[i];
    }
    // The devices h0 to h4 make five rows, which fit within the ten, and h0 reports the same
    // values again.
    EXPECT_EQ(server.board(Player{"h0", hostile[0], 10, 1}).size(), std::size(hostile))
        << "the table is still there";
}

TEST(RankingBoard, MalformedReportsAreRefusedAndChangeNothing) {
    RankingServer server;
    Player good{"good", "Good", 10, 2};
    ASSERT_EQ(server.control("update", good).status, 200);
    struct Case {
        const char* why;
        Player p;
        const char* type = "getrank";
    };
    // Each case starts from an otherwise acceptable report for the stored player's device and
    // changes one field, so the refusal points at that field. The unknown type leaves the player
    // alone and differs in the type.
    auto with = [](auto change) {
        Player p{"good", "Renamed", 99, 9};
        change(p);
        return p;
    };
    // The long name has 33 characters. The broken one ends in 0xC3, which opens a two-byte UTF-8
    // sequence whose second byte never comes.
    const Case cases[] = {
        {"unknown type", with([](Player&) {}), "delete"},
        {"control character in the name", with([](Player& p) { p.name = "a\nb"; })},
        {"escape character in the name", with([](Player& p) { p.name = "a\x1b[31m"; })},
        {"empty name", with([](Player& p) { p.name = ""; })},
        {"blank name", with([](Player& p) { p.name = "   "; })},
        {"too long name", with([](Player& p) { p.name = std::string(33, 'n'); })},
        {"broken UTF-8", with([](Player& p) { p.name = "a\xC3"; })},
        {"traversal in the device", with([](Player& p) { p.device = "../good"; })},
        {"separator in the device", with([](Player& p) { p.device = "a/b"; })},
        {"traversal in the game", with([](Player& p) { p.game = "../Game"; })},
        {"SQL in the game", with([](Player& p) { p.game = "Game' OR '1'='1"; })},
        {"foreign avatar path", with([](Player& p) { p.avatar = "../../other"; })},
        {"someone else's picture", with([](Player& p) { p.avatar = "other"; })},
        {"negative experience", with([](Player& p) { p.exp = -1; })},
        {"negative level", with([](Player& p) { p.level = -3; })},
        {"control in the credit", with([](Player& p) { p.credit = "1\r\n2"; })},
    };
    for (const Case& c : cases) {
        auto r = server.control(c.type, c.p);
        EXPECT_EQ(r.status, 400) << c.why << ": " << r.body;
        EXPECT_NE(r.body.find("\"error\""), std::string::npos) << c.why;
    }
    auto items = server.board(good);
    // One row means that no refused report added another player to this board.
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(str(items[0].as_object()["Name"]), "Good");
    EXPECT_EQ(items[0].as_object()["Level"].as_int64(), 2);
}

TEST(RankingBoard, AnotherDeviceWithoutTheSecretCannotRenameAPlayer) {
    RankingServer server;
    Player victim{"victim", "Victim", 10, 5};
    // This report carries the victim's own secret and binds the device to it, which is what the
    // refusals below rest on.
    ASSERT_EQ(server.control("update", victim).status, 200);
    Player impostor = victim;
    impostor.name = "Pwned";
    impostor.level = 99;
    EXPECT_EQ(server.control("getrank", impostor, "").status, 403);
    // 32 letters make a well-formed secret, so the answer is 403 for the wrong secret and not 400
    // for a malformed one.
    EXPECT_EQ(server.control("getrank", impostor, std::string(32, 'a')).status, 403);
    auto items = server.board(victim);
    ASSERT_EQ(items.size(), 1u);
    EXPECT_EQ(str(items[0].as_object()["Name"]), "Victim");
    EXPECT_EQ(items[0].as_object()["Level"].as_int64(), 5);
}

TEST(RankingBoard, ADeviceBeyondItsAllowanceGetsAClearErrorAndOthersCarryOn) {
    // Nothing is refilled at 0 per second, so the result does not depend on how fast the test
    // runs: three reports use up the burst and the fourth gets 429.
    RankingServer server(/*burst=*/3, /*perSecond=*/0);
    Player flood{"flood", "Flood", 1, 1}, calm{"calm", "Calm", 1, 1};
    for (int i = 0; i < 3; ++i) ASSERT_EQ(server.control("update", flood).status, 200);
    auto r = server.control("getrank", flood);
    EXPECT_EQ(r.status, 429);
    EXPECT_NE(r.body.find("too many requests"), std::string::npos) << r.body;
    EXPECT_EQ(server.control("update", calm).status, 200);
}

}  // namespace
