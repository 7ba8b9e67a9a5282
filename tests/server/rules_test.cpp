// Access rules: the built-in set (own records, read-only globals, nothing else) and the
// expression language of rules files.
#include "server/treedb/rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "server/treedb/value_tree.h"
#include "build_paths.h"

namespace {
using namespace treedb;

Path P(std::string_view p) { return *Path::parse(p); }

TEST(Rules, DefaultsLetPlayersTouchOnlyTheirOwnRecordsAndReadTheGlobals) {
    struct Case {
        const char* path;
        const char* who;  // "" = not signed in
        bool read, write;
    };
    const Case cases[] = {
        {"Users/ana", "ana", true, true},
        {"Users/ana/spins", "ana", true, true},
        {"Settings/ana/paypalEmail", "ana", true, true},
        {"History/ana/05 Jan 2024", "ana", true, true},
        {"ActivityLog/ana/2024-01-05/1/5", "ana", true, true},
        {"Users/bo", "ana", false, false},
        {"Users/bo/spins", "ana", false, false},
        {"History/bo", "ana", false, false},
        {"Users", "ana", false, false},
        {"Controller", "ana", true, false},
        {"Controller/avgCpm", "ana", true, false},
        {"FraudIps/ip_1", "ana", true, false},
        {"Other", "ana", false, false},
        {"", "ana", false, false},
        {"Users/ana", "", false, false},
        {"Controller", "", false, false},
    };
    // The built-in rules and the rules file operators start from say the same.
    std::ifstream in(std::string(TARVOLO_SOURCE_DIR) + "/content/server/rules.json");
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto shipped = Rules::parse(std::string_view(text.str()), &error);
    ASSERT_TRUE(shipped) << error;
    for (const Rules* rules : std::vector<const Rules*>{&Rules::defaults(), &*shipped}) {
        for (auto& c : cases) {
            RuleAuth auth{*c.who != 0, c.who};
            EXPECT_EQ(rules->canRead(P(c.path), auth), c.read) << c.path << " by " << c.who;
            EXPECT_EQ(rules->canWrite(P(c.path), auth), c.write) << c.path << " by " << c.who;
        }
    }
}

TEST(Rules, ExpressionsSeeAuthWildcardsAndStoredData) {
    std::string error;
    auto rules = Rules::parse(std::string_view(R"R({"rules": {
        "Open": {".read": true},
        "Boards": {"$board": {
            ".read": "auth != null && root.child('Banned').child(auth.uid).val() != true",
            "$uid": {".write": "$uid === auth.uid && data.child('locked').exists() == false"}}},
        "Ranks": {".read": "auth.uid == 'admin' || (root.child('Config/level').val() >= 3)"}
    }})R"),
                              &error);
    ASSERT_TRUE(rules) << error;
    EXPECT_TRUE(rules->dependsOnData());
    json::value stored = json::parse(R"({"Banned":{"eve":true},"Config":{"level":3},
                                         "Boards":{"b":{"cy":{"locked":1}}}})");
    RuleData data = [&](const Path& p) { return valueAt(stored, p); };
    RuleAuth ana{true, "ana"}, eve{true, "eve"}, cy{true, "cy"}, nobody{};
    EXPECT_TRUE(rules->canRead(P("Open/x"), nobody, data));
    EXPECT_TRUE(rules->canRead(P("Boards/b"), ana, data));
    EXPECT_FALSE(rules->canRead(P("Boards/b"), eve, data));
    EXPECT_TRUE(rules->canWrite(P("Boards/b/ana/score"), ana, data));
    EXPECT_FALSE(rules->canWrite(P("Boards/b/bo"), ana, data));
    EXPECT_FALSE(rules->canWrite(P("Boards/b/cy"), cy, data));  // locked
    EXPECT_TRUE(rules->canRead(P("Ranks"), ana, data));
    stored.as_object()["Config"] = json::parse(R"({"level":2})");
    EXPECT_FALSE(rules->canRead(P("Ranks"), ana, data));
}

TEST(Rules, BadDocumentsAreRefusedWithTheReason) {
    const char* bad[][2] = {
        {R"({"nope": {}})", "\"rules\""},
        {R"({"rules": {"a": {".read": "auth.uid =="}}})", "rules/a/.read"},
        {R"({"rules": {"a": {".read": 5}}})", "true, false or an expression"},
        {R"({"rules": {"$a": {}, "$b": {}}})", "only one $wildcard"},
        {R"({"rules": {"a.b": {}}})", "'.'"},
    };
    for (auto& b : bad) {
        std::string error;
        EXPECT_FALSE(Rules::parse(std::string_view(b[0]), &error)) << b[0];
        EXPECT_NE(error.find(b[1]), std::string::npos) << b[0] << " -> " << error;
    }
}

}  // namespace
