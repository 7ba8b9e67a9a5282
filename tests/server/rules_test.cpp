// Access rules: the built-in set (own records, read-only globals, nothing else) and the
// expression language of rules files.
#include "server/treedb/rules.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "build_paths.h"
#include "server/treedb/tree_db.h"
#include "server/treedb/value_tree.h"

namespace {
using namespace treedb;

// Checks rules in two ways. The first tests ask a parsed rule set directly who may read or write a
// path, or which documents it refuses to parse; the later ones mostly send writes through
// Validated, a database whose validation hook calls the rules. Validated also asks for the early
// decision, made from the written values without the tree, and checks that the full decision
// agrees whenever the early one passes. P() dereferences the parsed path at once, so it must be
// given a well-formed one.
Path P(std::string_view p) { return *Path::parse(p); }

TEST(Rules, DefaultsLetPlayersTouchOnlyTheirOwnRecordsAndReadTheGlobals) {
    struct Case {
        const char* path;
        const char* who;  // "" = not signed in
        bool read, write;
    };
    // A player's own records are open at any depth, while the collection above them stays closed
    // even to its members. The globals can be read by anyone signed in and written by nobody in
    // this table.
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
    // Both rule sets go through the same table, so a difference between them in any of these cases
    // fails the test.
    for (const Rules* rules : std::vector<const Rules*>{&Rules::defaults(), &*shipped}) {
        for (auto& c : cases) {
            // Looks at the first character of the name: "" starts with the terminating zero and
            // gives a signed-out caller.
            RuleAuth auth{*c.who != 0, c.who};
            EXPECT_EQ(rules->canRead(P(c.path), auth), c.read) << c.path << " by " << c.who;
            EXPECT_EQ(rules->canWrite(P(c.path), auth), c.write) << c.path << " by " << c.who;
        }
    }
}

TEST(Rules, ExpressionsSeeAuthWildcardsAndStoredData) {
    std::string error;
    // The Boards rules bind two wildcards at different depths: reading is decided at the board,
    // writing one level lower at the player. The R delimiter is needed because the text contains
    // )" itself, which would end a plain raw string.
    auto rules = Rules::parse(std::string_view(R"R({"rules": {
        "Open": {".read": true},
        "Boards": {"$board": {
            ".read": "auth != null && root.child('Banned').child(auth.uid).val() != true",
            "$uid": {".write": "$uid === auth.uid && data.child('locked').exists() == false"}}},
        "Ranks": {".read": "auth.uid == 'admin' || (root.child('Config/level').val() >= 3)"}
    }})R"),
                              &error);
    ASSERT_TRUE(rules) << error;
    // Some of these rules use root and data, so the same caller and path can get another answer
    // once the stored values change.
    EXPECT_TRUE(rules->dependsOnData());
    json::value stored = json::parse(R"({"Banned":{"eve":true},"Config":{"level":3},
                                         "Boards":{"b":{"cy":{"locked":1}}}})");
    // Captures `stored` by reference and looks values up when asked, so the change to Config
    // further down is seen without making a new callback.
    RuleData data = [&](const Path& p) { return valueAt(stored, p); };
    RuleAuth ana{true, "ana"}, eve{true, "eve"}, cy{true, "cy"}, nobody{};
    EXPECT_TRUE(rules->canRead(P("Open/x"), nobody, data));
    EXPECT_TRUE(rules->canRead(P("Boards/b"), ana, data));
    EXPECT_FALSE(rules->canRead(P("Boards/b"), eve, data));
    // The write rule sits at Boards/$board/$uid and covers what lies below it. Here $uid is "ana"
    // and equals the caller, and there is no 'locked' entry for her.
    EXPECT_TRUE(rules->canWrite(P("Boards/b/ana/score"), ana, data));
    EXPECT_FALSE(rules->canWrite(P("Boards/b/bo"), ana, data));
    EXPECT_FALSE(rules->canWrite(P("Boards/b/cy"), cy, data));  // locked
    // ana is not 'admin', so the stored level decides: 3 >= 3 holds, and after the change below 2
    // >= 3 does not.
    EXPECT_TRUE(rules->canRead(P("Ranks"), ana, data));
    stored.as_object()["Config"] = json::parse(R"({"level":2})");
    EXPECT_FALSE(rules->canRead(P("Ranks"), ana, data));
}

TEST(Rules, BadDocumentsAreRefusedWithTheReason) {
    // Each pair holds a document and a piece of the expected error, so the reason is checked
    // without fixing the whole wording. The J delimiter serves documents that contain )"
    // themselves. 1e999 is refused because it is beyond the range of a double.
    const char* bad[][2] = {
        {R"({"nope": {}})", "\"rules\""},
        {R"({"rules": {"a": {".read": "auth.uid =="}}})", "rules/a/.read"},
        {R"({"rules": {"a": {".read": 5}}})", "true, false or an expression"},
        {R"({"rules": {"$a": {}, "$b": {}}})", "only one $wildcard"},
        {R"({"rules": {"a.b": {}}})", "'.'"},
        {R"J({"rules": {"a": {".indexOn": ["x"]}}})J", "\".indexOn\" is not supported"},
        {R"J({"rules": {"a": {".value": true}}})J", "not supported"},
        {R"J({"rules": {"a": {".validate": "newData.val().matches(/x/)"}}})J", "\"matches\""},
        {R"J({"rules": {"a": {".read": "auth.token.email == 'x'"}}})J", "auth has only .uid"},
        {R"J({"rules": {"a": {".write": "newData.exists()"}}})J", "only in .validate"},
        {R"J({"rules": {"a": {".validate": "query.limitToFirst == 5"}}})J", "\"query\""},
        {R"J({"rules": {"a": {".validate": "newData.isNumber(1)"}}})J", "expected )"},
        {R"J({"rules": {"a": {".validate": "1e999 > 0"}}})J", "bad number"},
    };
    for (auto& b : bad) {
        std::string error;
        EXPECT_FALSE(Rules::parse(std::string_view(b[0]), &error)) << b[0];
        EXPECT_NE(error.find(b[1]), std::string::npos) << b[0] << " -> " << error;
    }
}

// Writes through a database that checks them with the rules, as the server does.
class Validated {
  public:
    // Keeps a reference to the rules and no copy, so they must outlive this object.
    explicit Validated(const Rules& rules) : rules_(rules) {
        std::string error;
        db_ = TreeDb::open({}, &error);
    }
    // "" when the write was stored, else the refusal.
    std::string put(const char* path, const char* value, const char* uid = "ana") {
        // Replaces the whole value at the path; a JSON null deletes it.
        auto w = WriteRequest::set(P(path), json::parse(value));
        return run(std::move(w), uid);
    }
    // Writes the named keys and leaves the others of the record alone. The text must hold a JSON
    // object.
    std::string patch(const char* path, const char* keys, const char* uid = "ana") {
        auto w = WriteRequest::update(P(path), json::parse(keys).as_object());
        return run(std::move(w), uid);
    }
    json::value at(const char* path) { return db_->read(P(path)).value; }

    // How many writes the check on their own values let through without the tree.
    int passedEarly = 0;

  private:
    // Does not ask canWrite(), so a refusal reported here comes from validation or from the
    // database itself.
    std::string run(WriteRequest w, const char* uid) {
        RuleAuth auth{*uid != 0, uid};
        // Has to come before the write is moved into the database, since it reads the path and the
        // values of w.
        bool early = passesEarly(w, auth);
        passedEarly += early;
        // The hook runs while writeAndWait() carries out the write. It holds its own copy of auth
        // and refers to the rules through this object.
        w.validate = [this, auth](const WriteView& v) { return rules_.validate(v, auth); };
        auto o = db_->writeAndWait(std::move(w));
        // What the written values alone pass, the tree passes too.
        if (early) {
            EXPECT_TRUE(o.ok()) << o.message;
        }
        return o.ok() ? std::string() : o.message;
    }
    // False does not mean that the write is refused, just that its values alone did not settle the
    // matter and the tree must decide.
    bool passesEarly(const WriteRequest& w, const RuleAuth& auth) {
        std::string error;
        // The rules are asked about the prepared form of a write: the entries of an update, or the
        // normalized value at the depth of its path. Both results are dereferenced without a
        // check, so the tests must pass in writes that can be prepared.
        if (w.kind == WriteRequest::Kind::Update)
            return rules_.passesOnWrittenValues(w.path, *prepareUpdate(w.path, w.keys, &error),
                                                auth);
        return rules_.passesOnWrittenValues(w.path, *normalized(w.value, w.path.depth(), &error),
                                            auth);
    }
    const Rules& rules_;
    std::unique_ptr<TreeDb> db_;
};

TEST(RulesValidate, TheDefaultsKeepThePlayerRecordsTypedAndInRange) {
    std::ifstream in(std::string(TARVOLO_SOURCE_DIR) + "/content/server/rules.json");
    std::stringstream text;
    text << in.rdbuf();
    std::string error;
    auto shipped = Rules::parse(std::string_view(text.str()), &error);
    ASSERT_TRUE(shipped) << error;
    // The shipped file and the built-in text must be identical byte for byte, so a change to one
    // has to be made to the other as well.
    EXPECT_EQ(text.str(), Rules::defaultsText());
    struct Case {
        const char* at;
        const char* keys;
        bool ok;
    };
    // The rows run in order against one database and the accepted ones stay stored, which the
    // checks after the loop rely on. 9007199254740993 is 2^53 + 1, a whole number that a double
    // cannot hold exactly, and 4294967296 is 2^32, one more than 32 unsigned bits can hold. Among
    // the refused rows are wrong types, numbers out of range, and an object where a plain value
    // belongs.
    const Case cases[] = {
        // What the game's writers send.
        {"Users/ana", R"({"accessToken":"4f0c","isOnline":true,"apppVersion":"1.0.3"})", true},
        {"Users/ana", R"({"spins":2,"tokens":9007199254740993,"points":12.25,"spinCount":7})",
         true},
        {"Users/ana", R"({"videoWatchedCount":3,"totalImprCount":0,"totalRevenue":0.0125})", true},
        {"Users/ana", R"({"surveyCompletedCount":1,"surveyPointsEarned":40,"surveyCPA":12})", true},
        {"Users/ana", R"({"screenoutCount":0,"cashoutRequest":true,"rate":5,"wheelSpinPrize":250})",
         true},
        {"Users/ana", R"({"latitude":-33.8688,"longitude":151.2093,"ipAddress":"10.0.0.1"})", true},
        {"Users/ana", R"({"username":"Ana","email":"ana@example.com","Device OS":"Linux"})", true},
        {"Users/ana", R"({"wheelSpinPrize":null,"spins":0})", true},
        {"Settings/ana", R"({"paypalEmail":"ana@example.com"})", true},
        {"History/ana/05 Jan 2024",
         R"({"paymentAmount":"$5","status":"Pending","totalImpr":3,"totalSurvey":1,)"
         R"("surveyPointsEarned":0,"screenoutCount":0})",
         true},
        {"ActivityLog/ana/2024-01-05", R"({"2024-01-05 15:04:05":"Login"})", true},
        // What they never send.
        {"Users/ana", R"({"points":-1})", false},
        {"Users/ana", R"({"points":"NaN"})", false},
        {"Users/ana", R"({"tokens":2.5})", false},
        {"Users/ana", R"({"spins":-3})", false},
        {"Users/ana", R"({"spins":4294967296})", false},
        {"Users/ana", R"({"spinCount":"7"})", false},
        {"Users/ana", R"({"isOnline":"true"})", false},
        {"Users/ana", R"({"rate":6})", false},
        {"Users/ana", R"({"latitude":91})", false},
        {"Users/ana", R"({"totalRevenue":{"a":1}})", false},
        {"Users/ana",
         R"({"accessToken":"0123456789012345678901234567890123456789012345678901234567890123x"})",
         false},
        {"Users/ana/points", R"({"deep":1})", false},
        {"History/ana/05 Jan 2024", R"({"totalImpr":-1})", false},
        {"ActivityLog/ana/2024-01-05", R"({"t":5})", false},
    };
    for (const Rules* rules : std::vector<const Rules*>{&Rules::defaults(), &*shipped}) {
        // A new database for each rule set, so the stored values and the count of early passes
        // start afresh.
        Validated db(*rules);
        for (auto& c : cases) {
            auto refusal = db.patch(c.at, c.keys);
            EXPECT_EQ(refusal.empty(), c.ok) << c.at << " " << c.keys << ": " << refusal;
            if (!c.ok) {
                // The prefix tells a refusal by a .validate rule from a failure of another kind.
                EXPECT_NE(refusal.find("Validation failed at /"), std::string::npos);
            }
        }
        // A refusal changes nothing, also of the other keys in the same update.
        EXPECT_FALSE(db.patch("Users/ana", R"({"spins":9,"points":-5})").empty());
        // The 0 comes from the accepted row that also cleared wheelSpinPrize. The 9 would have
        // been fine by itself but falls with the negative points in the same update.
        EXPECT_EQ(db.at("Users/ana/spins"), json::value(0));
        // Still the value from the second accepted row.
        EXPECT_EQ(db.at("Users/ana/points"), json::value(12.25));
        // A whole record replaced is checked key by key; deleting is always allowed.
        EXPECT_FALSE(db.put("Users/ana", R"({"spins":1,"tokens":-1})").empty());
        // Deletes the record although values such as "tokens" are typed and ranged: there is no
        // new value to check.
        EXPECT_EQ(db.put("Users/ana", "null"), "");
        // The record's rules look at the written values alone: every write that passes is
        // decided from them without the tree.
        EXPECT_EQ(db.passedEarly, 12);
    }
}

TEST(RulesValidate, RemaindersTellWholeNumbersFromFractionsAtEverySize) {
    // A remainder may carry the sign of the left side, so the half rule accepts both -0.5 and 0.5.
    // For the last rule, 5.5 % 2.5 leaves 0.5 and passes, while 4 % 2.5 leaves 1.5 and fails.
    // These numbers are exact in binary, so comparing with == involves no rounding.
    auto rules = Rules::parse(std::string_view(R"({"rules": {".write": true,
            "whole": {"$k": {".validate": "newData.val() % 1 == 0"}},
            "half": {"$k": {".validate": "newData.val() % 1 == -0.5 || newData.val() % 1 == 0.5"}},
            "rest": {"$k": {".validate": "newData.val() % 2.5 == 0.5"}}}})"),
                              nullptr);
    ASSERT_TRUE(rules);
    Validated db(*rules);
    struct Case {
        const char* at;
        const char* value;
        bool ok;
    };
    // The sizes are chosen to catch shortcuts: 1e300 does not fit a 64-bit integer, so whole
    // numbers cannot be told by converting to one, and 1e-300 must still count as a fraction and
    // not as zero.
    const Case cases[] = {
        {"whole/a", "0", true},
        {"whole/b", "-3", true},
        {"whole/c", "1e300", true},
        {"whole/d", "-1e300", true},
        {"whole/e", "4503599627370497", true},  // past 2^52: every double is whole
        {"whole/f", "2.5", false},
        {"whole/g", "-0.25", false},
        {"whole/h", "1e-300", false},
        {"whole/i", "123456789.75", false},
        {"half/a", "2.5", true},
        {"half/b", "-7.5", true},
        {"half/c", "3", false},
        {"rest/a", "3", true},
        {"rest/b", "5.5", true},
        {"rest/c", "4", false},
    };
    for (auto& c : cases)
        EXPECT_EQ(db.put(c.at, c.value).empty(), c.ok) << c.at << " = " << c.value;
}

// Rules made only of tests of the new value joined by && are decided by a shortcut; the same
// rule in another form ("|| false") goes through the evaluator. Both decide every value alike.
TEST(RulesValidate, TestsOfTheNewValueDecideAsTheEvaluatorDoes) {
    // Besides plain type and range tests there are sums, products and the length of a value that
    // may not be a string. Strings are in single quotes, so that a shape can be put into a JSON
    // string without escaping.
    const char* shapes[] = {
        "newData.isNumber() && newData.val() >= 0 && newData.val() % 1 == 0",
        "newData.isString() && newData.val().length <= 3",
        "newData.isBoolean() && newData.val() != false",
        "newData.exists() && newData.val() == 'ok'",
        "newData.val() < 2.5 && newData.val() > -1",
        "newData.val() + 1 === 3",
        "newData.val() + 'x' == 'abx'",
        "newData.val() * 2 <= 7 && newData.val() / 2 !== 1",
        "newData.val().length == 2",
    };
    // Every shape meets every kind of value, so most pairs have a type the shape does not expect.
    // "héé" has 3 characters in 5 bytes, which puts the length tests to work on text beyond ASCII.
    const char* values[] = {"0",      "2",       "-1",   "2.5",   "1e300",      "-0.5", "\"ab\"",
                            "\"ok\"", "\"héé\"", "true", "false", R"({"n":1})", "[1,2]"};
    for (const char* shape : shapes) {
        // Builds two branches, "a" with the shape as it stands and "b" with the shape in
        // parentheses followed by "|| false". The addition cannot change the outcome, only the
        // form of the rule.
        std::string text =
            std::string(R"({"rules": {".write": true, "a": {"$k": {".validate": ")") + shape +
            R"("}}, "b": {"$k": {".validate": "()" + shape + R"() || false"}}}})";
        std::string error;
        auto rules = Rules::parse(std::string_view(text), &error);
        ASSERT_TRUE(rules) << error;
        Validated db(*rules);
        int k = 0;
        for (const char* v : values) {
            std::string key = std::to_string(k++);
            // Checks that the two branches agree, not which answer is right. Each value gets a key
            // of its own, so no write replaces an earlier one.
            EXPECT_EQ(db.put(("a/" + key).c_str(), v).empty(),
                      db.put(("b/" + key).c_str(), v).empty())
                << shape << " with " << v;
        }
    }
}

TEST(RulesValidate, OnlyRulesThatLookAtTheWrittenValuesAloneAreDecidedWithoutTheTree) {
    std::string error;
    // Own looks at nothing but the new value, the wildcards and the caller. Each of the other
    // three needs something outside the written value: the stored data, the whole record, or a
    // sibling reached through parent().
    auto rules = Rules::parse(std::string_view(R"R({"rules": {".write": true,
        "Own": {"$uid": {"n": {".validate": "newData.isNumber() && $uid == auth.uid"},
                         "m": {"$k": {".validate": "newData.child('a').val() == $k"}}}},
        "Grows": {"$uid": {".validate": "newData.val() >= data.val()"}},
        "Whole": {"$uid": {".validate": "newData.hasChildren(['a'])", "a": {".validate": true}}},
        "Sibling": {"$uid": {"a": {".validate": "newData.parent().child('b').exists()"}}}
    }})R"),
                              &error);
    ASSERT_TRUE(rules) << error;
    // `none` stays a JSON null, which as a written value means a deletion.
    json::value one = 1, text = "x", none, inner = json::parse(R"({"a":"k1"})");
    RuleAuth ana{true, "ana"};
    struct Case {
        const char* path;
        const json::value* value;
        bool early;
    };
    // False in the last column covers two situations: the rule fails on the value, or it needs
    // more than the value to be decided. In both the question is left to the tree.
    const Case cases[] = {
        {"Own/ana/n", &one, true},
        {"Own/ana/n", &text, false},     // fails: the tree decides and refuses
        {"Own/bo/n", &one, false},       // fails on $uid
        {"Own/ana/m/k1", &inner, true},  // child() of newData stays below the write
        {"Own/ana/m/k2", &inner, false},
        {"Own/ana/x", &one, true},       // no rule there
        {"Own/ana/n", &none, true},      // a deletion is not validated
        {"Grows/ana", &one, false},      // data: the stored value
        {"Whole/ana/a", &one, false},    // a rule above the written path
        {"Sibling/ana/a", &one, false},  // parent()
    };
    for (auto& c : cases)
        EXPECT_EQ(rules->passesOnWrittenValues(P(c.path), *c.value, ana), c.early) << c.path;
    // An update: every entry passes on its own.
    auto entries = [](const char* keys) {
        std::string error;
        return *prepareUpdate(P("Own/ana"), json::parse(keys).as_object(), &error);
    };
    // n is a number under the caller's own uid, and the 'a' inside k1 equals its key, so both
    // entries pass.
    EXPECT_TRUE(
        rules->passesOnWrittenValues(P("Own/ana"), entries(R"({"n":1,"m/k1":{"a":"k1"}})"), ana));
    // 'k' differs from the key "k1", and one entry that fails is enough to keep the whole update
    // from passing early.
    EXPECT_FALSE(
        rules->passesOnWrittenValues(P("Own/ana"), entries(R"({"n":1,"m/k1":{"a":"k"}})"), ana));
    // The entry b has no rule of its own, but the rule on the record above it asks for 'a', and
    // the update alone cannot tell whether that is stored.
    EXPECT_FALSE(rules->passesOnWrittenValues(P("Whole/ana"), entries(R"({"b":1})"), ana));
}

TEST(RulesValidate, ExpressionsSeeTheNewAndOldDataTheRootAndTheCaller) {
    std::string error;
    // Each field tries another source of values: best compares with the stored data, by with the
    // caller, at with the clock, level with another branch under the root, and twin with a sibling
    // through parent(). The rule on the record itself asks for best and name on every write.
    auto rules = Rules::parse(std::string_view(R"R({"rules": {".read": true, ".write": true,
        "Scores": {"$uid": {
            ".validate": "newData.hasChildren(['best', 'name'])",
            "best": {".validate": "newData.isNumber() && (!data.exists() || newData.val() >= data.val())"},
            "name": {".validate": "newData.isString() && newData.val().length >= 2 && newData.val().length <= 8 && !newData.val().toLowerCase().contains('admin')"},
            "by": {".validate": "newData.val() == auth.uid && $uid.beginsWith('u-')"},
            "at": {".validate": "newData.val() <= now && newData.val() > now - 60000"},
            "level": {".validate": "newData.val() == root.child('Levels').child($uid).val() + 1 && newData.val() * 2 % 4 == 0"},
            "twin": {".validate": "newData.val() == newData.parent().child('best').val() - -1"}
        }}}})R"),
                              &error);
    ASSERT_TRUE(rules) << error;
    EXPECT_TRUE(rules->validates());
    Validated db(*rules);
    auto nowMs = std::chrono::duration_cast<std::chrono::milliseconds>(
                     std::chrono::system_clock::now().time_since_epoch())
                     .count();
    // The at rule accepts the last 60,000 ms. One second ago lies well inside, which leaves room
    // for a slow run, and two minutes ago lies outside.
    std::string recent = std::to_string(nowMs - 1000), old = std::to_string(nowMs - 120000);
    // The level rule reads this through root, so it must be stored first. 1 + 1 = 2 is then the
    // accepted level, and 2 * 2 % 4 is 0; level 3 already fails the sum.
    ASSERT_EQ(db.put("Levels/u-ana", "1"), "");
    // The rows depend on their order. The second creates the record, so later updates with a
    // single key still find best and name there. best goes from 10 to 12, 9 being refused in
    // between, and twin must then be 12 - -1 = 13. "Sysadmin" has 8 characters, which the length
    // allows, so it is refused for containing 'admin' in lower case.
    const std::pair<std::string, bool> cases[] = {
        {R"({"best":10})", false},  // the record would lack a name
        {R"({"best":10,"name":"Ana"})", true},
        {R"({"best":9})", false},  // lower than the stored best
        {R"({"best":12})", true},
        {R"({"name":"A"})", false},
        {R"({"name":"Sysadmin"})", false},
        {R"({"by":"u-ana"})", true},
        {R"({"by":"bo"})", false},
        {R"({"at":)" + recent + "}", true},
        {R"({"at":)" + old + "}", false},
        {R"({"level":2})", true},
        {R"({"level":3})", false},
        {R"({"twin":13})", true},
        {R"({"twin":12})", false},
    };
    for (auto& [keys, ok] : cases) {
        // Written as u-ana because the by rule wants a $uid that begins with 'u-' and a value
        // equal to the caller's uid.
        auto refusal = db.patch("Scores/u-ana", keys.c_str(), "u-ana");
        EXPECT_EQ(refusal.empty(), ok) << keys << ": " << refusal;
    }
    // The last accepted best; neither the refused rows nor the updates of other fields touched it.
    EXPECT_EQ(db.at("Scores/u-ana/best"), json::value(12));
}

}  // namespace
