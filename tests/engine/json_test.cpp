// Records to JSON in declaration order, the {"Items":[…]} wrapper, and bad input.
#include <gtest/gtest.h>

#include <boost/describe/class.hpp>

#include "engine/json/json_helper.h"

using namespace engine::json;

namespace {

enum class Kind { Normal, Scatter, Wild };

// Holds one member of each kind the JSON code must handle: text, int, 64-bit integer, double,
// bool, enum and array.
struct Rank {
    std::string Name;
    int Level = 0;
    long long Score = 0;
    double Money = 0;
    bool Online = false;
    Kind kind = Kind::Normal;
    std::vector<int> tags;
};
// Only members listed here are written or read, in this order, so a new field needs adding in both
// places.
BOOST_DESCRIBE_STRUCT(Rank, (), (Name, Level, Score, Money, Online, kind, tags))

Rank rank(std::string name, int level = 0, long long score = 0, double money = 0) {
    Rank r;
    r.Name = std::move(name);
    r.Level = level;
    r.Score = score;
    r.Money = money;
    return r;
}

struct Board {
    std::string title;
    std::vector<Rank> rows;
    int notStored = 7;  // not listed, so never written or read
};
BOOST_DESCRIBE_STRUCT(Board, (), (title, rows))

TEST(Json, RecordsWriteFieldsInDeclarationOrderAndReadBack) {
    // The score is 2^53 + 1, the first whole number a double cannot hold. If it passed through a
    // double it would come back as 9007199254740992.
    Rank r{"Ann \"A\"\n", 3, 9007199254740993LL, 12.5, true, Kind::Wild, {1, 2}};
    EXPECT_EQ(
        toJson(r),
        R"({"Name":"Ann \"A\"\n","Level":3,"Score":9007199254740993,"Money":12.5,"Online":true,)"
        R"("kind":2,"tags":[1,2]})");
    Rank back = fromJson<Rank>(toJson(r));
    EXPECT_EQ(back.Name, r.Name);
    EXPECT_EQ(back.Score, r.Score);
    EXPECT_EQ(back.Money, r.Money);
    EXPECT_EQ(back.kind, Kind::Wild);
    EXPECT_EQ(back.tags, r.tags);

    // notStored is set to 1 here so that reading back 7 below proves the member was left out and
    // kept its default.
    Board b{"top", {r, rank("Bo")}, 1};
    // A whole double keeps its ".0", while the integer fields are written without one.
    EXPECT_EQ(toJson(rank("x", 0, 0, 5.0)),
              R"({"Name":"x","Level":0,"Score":0,"Money":5.0,"Online":false,"kind":0,"tags":[]})");
    Board bb = fromJson<Board>(toJson(b));
    ASSERT_EQ(bb.rows.size(), 2u);
    EXPECT_EQ(bb.rows[1].Name, "Bo");
    EXPECT_EQ(bb.notStored, 7);
}

TEST(Json, ReadingKeepsDefaultsForMissingMembersAndIgnoresUnknownOnes) {
    // Three lenient cases at once: 4.0 has no fraction, so it fits an int; the unknown member is
    // skipped along with its nested content; null leaves the string at its default.
    Rank r = fromJson<Rank>(R"({"Level":4.0,"Extra":{"a":[1]},"Name":null})");
    EXPECT_EQ(r.Level, 4);
    EXPECT_EQ(r.Name, "");
    EXPECT_EQ(r.Score, 0);
}

TEST(Json, JsonHelperWrapsArraysInItems) {
    std::vector<Rank> ranks{rank("A", 1, 10), rank("B", 2, 20)};
    std::string compact = JsonHelper::ToJson(ranks);
    // rfind from position 0 can match only at the start, which makes this a prefix check.
    EXPECT_EQ(compact.rfind(R"({"Items":[{"Name":"A","Level":1,)", 0), 0u) << compact;
    EXPECT_EQ(JsonHelper::ToJson(ranks, false), compact);

    std::string pretty = JsonHelper::ToJson(std::vector<Rank>{rank("A", 1)}, true);
    EXPECT_EQ(pretty,
              "{\n"
              "    \"Items\": [\n"
              "        {\n"
              "            \"Name\": \"A\",\n"
              "            \"Level\": 1,\n"
              "            \"Score\": 0,\n"
              "            \"Money\": 0.0,\n"
              "            \"Online\": false,\n"
              "            \"kind\": 0,\n"
              "            \"tags\": []\n"
              "        }\n"
              "    ]\n"
              "}");

    for (const std::string& text : {compact, pretty}) {
        auto back = JsonHelper::FromJson<Rank>(text);
        ASSERT_FALSE(back.empty());
        EXPECT_EQ(back[0].Name, "A");
    }
    // The second row is checked too, so the order and the later elements of the array survive.
    EXPECT_EQ(JsonHelper::FromJson<Rank>(compact)[1].Score, 20);
    EXPECT_TRUE(JsonHelper::FromJson<Rank>(R"({"Items":[]})").empty());
    // An object without "Items" reads as an empty list, whereas a top-level array is an error in
    // the test below.
    EXPECT_TRUE(JsonHelper::FromJson<Rank>(R"({"Other":1})").empty());
    EXPECT_TRUE(JsonHelper::FromJson<int>(JsonHelper::ToJson(std::vector<int>{})).empty());
}

TEST(Json, BadInputIsAClearErrorAndLosesNothing) {
    // The messages carry the path to the bad value, with array indexes counted from 0. In the
    // trailing-text case the object fills offsets 0 to 11 and a space is at 12, so the error
    // points at 13. 4294967296 is 2^32, which would become 0 if it were cut down to 32 bits
    // instead of being refused.
    struct Case {
        const char* text;
        const char* message;
    } cases[] = {
        {"", "invalid JSON: the text is empty"},
        {R"({"Items":[{"Name":"A"})", "invalid JSON at offset"},
        {R"({"Items":[]} trailing)", "invalid JSON at offset 13"},
        {R"([1,2])", "expected an object with \"Items\""},
        {R"({"Items":{"a":1}})", "Items: expected an array, found an object"},
        {R"({"Items":[{"Level":"three"}]})", "Items[0].Level: expected a whole number, found text"},
        {R"({"Items":[{"Level":2.5}]})", "Items[0].Level: expected a whole number, found a number"},
        {R"({"Items":[{},{"Level":4294967296}]})", "Items[1].Level: number out of range"},
        {R"({"Items":[{"tags":[1,"x"]}]})",
         "Items[0].tags[1]: expected a whole number, found text"},
    };
    for (const auto& c : cases) {
        try {
            JsonHelper::FromJson<Rank>(c.text);
            ADD_FAILURE() << "accepted: " << c.text;
        } catch (const JsonError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << e.what();
        }
    }

    Rank kept = rank("Keep", 9, 99);
    // Name is valid and comes before the bad Level, so a reader that stored fields as it went
    // would already have replaced "Keep". An empty return value means success, and members absent
    // from the text then keep their values.
    std::string error = fromJsonOverwrite(R"({"Name":"New","Level":"bad"})", kept);
    EXPECT_EQ(error, "Level: expected a whole number, found text");
    EXPECT_EQ(kept.Name, "Keep") << "a failed overwrite changes nothing";
    EXPECT_EQ(kept.Level, 9);
    EXPECT_EQ(fromJsonOverwrite(R"({"Level":10})", kept), "");
    EXPECT_EQ(kept.Name, "Keep");
    EXPECT_EQ(kept.Level, 10);
}

TEST(Json, DoublesRoundTripInShortestForm) {
    // Exact equality is intended: the text must hold enough digits to give back the same double,
    // including for very large and very small values.
    for (double d : {0.1, 0.625, 1e21, -2.5e-300, 123456789.125, 5.0}) {
        std::string text = numberText(d);
        EXPECT_EQ(parse(text).as_double(), d) << text;
    }
    EXPECT_EQ(numberText(0.625), "0.625");
    // Members keep their input order, "b" before "a". The escaped é is written as plain UTF-8,
    // while the control character must stay escaped.
    EXPECT_EQ(serialize(parse(R"({"b":[1,{"c":null}],"a":"\u00e9\u0001"})")),
              R"({"b":[1,{"c":null}],"a":"é\u0001"})");
}

}  // namespace
