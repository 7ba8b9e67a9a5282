// The database's answer text and the check that lets a write's answer repeat the body as sent:
// the answer is the same with or without it.
#include "server/treedb/sorted_text.h"

#include <gtest/gtest.h>

#include "server/treedb/value_tree.h"

namespace {
namespace json = boost::json;

struct Case {
    const char* body;
    const char* answer;  // the body written with its members in children order
    bool asSent;         // the check takes the body as it came
};

const Case kCases[] = {
    // What the game's client sends.
    {R"({"points":1.25,"spins":2,"tokens":10,"videoWatchedCount":7})",
     R"({"points":1.25,"spins":2,"tokens":10,"videoWatchedCount":7})", true},
    {R"({})", R"({})", true},
    {R"({"tokens":10,"spins":2})", R"({"spins":2,"tokens":10})", false},
    {R"({"a": 1})", R"({"a":1})", false},
    {"{\"a\":1}\n", R"({"a":1})", false},
    // Keys that read as integers sort by their value, before the others.
    {R"({"9":1,"10":2,"a":3})", R"({"9":1,"10":2,"a":3})", true},
    {R"({"10":1,"9":2})", R"({"9":2,"10":1})", false},
    {R"({"09":1,"9":2})", R"({"9":2,"09":1})", false},
    {R"({"a":1,"a":2})", R"({"a":2})", false},
    // Integers.
    {R"({"a":0,"b":-7,"c":18446744073709551615,"d":-9223372036854775808})",
     R"({"a":0,"b":-7,"c":18446744073709551615,"d":-9223372036854775808})", true},
    {R"({"a":-0})", R"({"a":0})", false},
    {R"({"a":12345678901234567890123})", R"({"a":1.2345678901234568e+22})", false},
    // Decimals: the shortest digits that read back the same, fixed unless longer.
    {R"({"a":5.0,"b":0.1,"c":-12.5,"d":0.0,"e":100.25,"f":0.000123,"g":12000.0})",
     R"({"a":5.0,"b":0.1,"c":-12.5,"d":0.0,"e":100.25,"f":0.000123,"g":12000.0})", true},
    {R"({"a":123456789012345.6})", R"({"a":123456789012345.6})", false},
    {R"({"a":0.30000000000000004})", R"({"a":0.30000000000000004})", false},
    {R"({"a":5.00})", R"({"a":5.0})", false},
    {R"({"a":1.50})", R"({"a":1.5})", false},
    {R"({"a":1e2})", R"({"a":100.0})", false},
    {R"({"a":1.25E0})", R"({"a":1.25})", false},
    {R"({"a":0.0001})", R"({"a":1e-04})", false},
    {R"({"a":1000000.0})", R"({"a":1e+06})", false},
    {R"({"a":-0.0})", R"({"a":-0.0})", false},
    {R"({"a":0.00000000000000000000001})", R"({"a":1e-23})", false},
    // Past 15 digits a whole number is written with its exact digits, not the ones sent.
    {R"({"a":819550221996900000.0})", R"({"a":819550221996899968.0})", false},
    {R"({"score":48543018351805300.0})", R"({"score":48543018351805296.0})", false},
    {R"({"a":12345678901234500000.0})", R"({"a":12345678901234499584.0})", false},
    // Strings: escapes are written by the serializer, UTF-8 as it is.
    {R"({"a":"héllo ✓ 😀","b":""})", R"({"a":"héllo ✓ 😀","b":""})", true},
    {R"({"a":"x\"y"})", R"({"a":"x\"y"})", false},
    {R"({"a":"\u0041\u00e9"})", R"({"a":"Aé"})", false},
    {R"({"a":"\/"})", R"({"a":"/"})", false},
    {R"({"a":"tab\there"})", R"({"a":"tab\there"})", false},
    {R"({"a\\b":1})", R"({"a\\b":1})", false},
    // Nested objects, literals and nulls (an update's null deletes; the answer keeps it).
    {R"({"a":true,"b":{"x":false,"y":{"z":null}}})", R"({"a":true,"b":{"x":false,"y":{"z":null}}})",
     true},
    {R"({"b":{"y":1,"x":2},"a":null})", R"({"a":null,"b":{"x":2,"y":1}})", false},
    // Arrays are the serializer's.
    {R"({"a":[1,2.5,"x"]})", R"({"a":[1,2.5E0,"x"]})", false},
    {R"({"a":[]})", R"({"a":[]})", false},
};

TEST(SortedText, AnAnswerRepeatsTheBodyOnlyWhenItIsExactlyTheSortedText) {
    for (auto& c : kCases) {
        auto value = json::parse(c.body);
        EXPECT_EQ(treedb::serializeSorted(value), c.answer) << c.body;
        EXPECT_EQ(treedb::isSortedText(c.body, value), c.asSent) << c.body;
    }
}

TEST(SortedText, IsCheckedAgainstTheValueNotTheTextAlone) {
    // The normal form of a stored value drops nulls: the body is then not its text.
    auto body = R"({"a":1,"b":null})";
    std::string error;
    auto normal = treedb::normalized(json::parse(body), 1, &error);
    ASSERT_TRUE(normal) << error;
    EXPECT_EQ(treedb::serializeSorted(*normal), R"({"a":1})");
    EXPECT_FALSE(treedb::isSortedText(body, *normal));
    EXPECT_TRUE(treedb::isSortedText(R"({"a":1})", *normal));
    // Another value of the same shape.
    EXPECT_FALSE(treedb::isSortedText(R"({"a":2})", *normal));
    EXPECT_FALSE(treedb::isSortedText(R"({"a":1.5})", json::parse(R"({"a":1.25})")));
    EXPECT_FALSE(treedb::isSortedText(R"("x")", json::parse(R"("y")")));
    EXPECT_TRUE(treedb::isSortedText("7", json::value(7)));
    EXPECT_TRUE(treedb::isSortedText("null", json::value(nullptr)));
}
}  // namespace
