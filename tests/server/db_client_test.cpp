// The database client: one table of cases run over the local backend and the remote
// one (a real server on a loopback port).
#include <gtest/gtest.h>

#include <algorithm>
#include <boost/json.hpp>
#include <map>

#include "db_client_fixture.h"
#include "engine/device/culture.h"

namespace {
using namespace sdk::db;
using boost::json::value;

TEST_P(DbClient, UpdatesKeepOtherKeysAndReadBackInKeyOrder) {
    auto user = root().child("Users").child(uid());
    ASSERT_TRUE(await(user.updateChildrenAsync({{"b", 1}, {"a", "x"}, {"10", true}, {"2", 2.5}})));
    // The null removes a, and the slash in nested/deep addresses a grandchild. Of the first four
    // keys 2, 10 and b remain, and nested becomes the fourth child.
    ASSERT_TRUE(await(user.updateChildrenAsync({{"b", 7}, {"nested/deep", "y"}, {"a", nullptr}})));
    auto snap = awaitValue(user.getValueAsync());
    ASSERT_TRUE(snap);
    EXPECT_TRUE(snap->exists());
    EXPECT_EQ(snap->key(), uid());
    std::vector<std::string> keys;
    for (auto& c : snap->children()) keys.push_back(c.key());
    // Integer-like keys come first in numeric order, so 2 precedes 10 where plain string order
    // would reverse them. The other keys follow as strings.
    EXPECT_EQ(keys, (std::vector<std::string>{"2", "10", "b", "nested"}));
    EXPECT_EQ(snap->childrenCount(), 4);
    EXPECT_EQ(snap->child("nested/deep").valueText(), "y");
    EXPECT_FALSE(snap->child("a").exists());
}

TEST_P(DbClient, ValuesReadAsTheGameReadsThem) {
    struct Case {
        value stored;
        const char* text;
    };
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so this row fails if integers pass
    // through floating point. The doubles pin the format: 5.0 loses its fraction, 1e15 takes an
    // exponent, and 123456789012345.0 keeps all its digits.
    const Case cases[] = {
        {5, "5"},         {value(std::int64_t(9007199254740993)), "9007199254740993"},
        {2.5, "2.5"},     {0.1, "0.1"},
        {5.0, "5"},       {1e-5, "1E-05"},
        {1e15, "1E+15"},  {123456789012345.0, "123456789012345"},
        {true, "True"},   {false, "False"},
        {"text", "text"}, {"", ""},
    };
    auto node = root().child("Users").child(uid()).child("v");
    for (auto& c : cases) {
        ASSERT_TRUE(await(node.setValueAsync(c.stored)));
        auto snap = awaitValue(node.getValueAsync());
        ASSERT_TRUE(snap);
        EXPECT_EQ(snap->valueText(), c.text) << boost::json::serialize(c.stored);
        // Boost.JSON does not treat a double as equal to an integer, so 5.0 has to come back as a
        // double even though its text is 5.
        EXPECT_EQ(snap->value(), c.stored);
    }
    // Decimals follow the device's culture.
    engine::ScopedCulture german("de-DE");
    // The same 2.5 that read as 2.5 in the table must now read as 2,5, so the text has to be taken
    // while the scoped culture is in force.
    ASSERT_TRUE(await(node.setValueAsync(2.5)));
    EXPECT_EQ(awaitValue(node.getValueAsync())->valueText(), "2,5");
}

TEST_P(DbClient, RawJsonReplacesTheWholeValue) {
    // The date is a single key, so this also covers keys that contain spaces.
    auto day = root().child("History").child(uid()).child("05 Jan 2024");
    ASSERT_TRUE(await(
        day.setRawJsonValueAsync(R"({"paymentAmount":"$5","status":"Pending","totalImpr":3})")));
    // This write leaves out totalImpr, and the exact comparison below would still find the old 3
    // if the client merged instead of replacing.
    ASSERT_TRUE(await(day.setRawJsonValueAsync(R"({"paymentAmount":"$10","status":"Pending"})")));
    auto snap = awaitValue(day.getValueAsync());
    ASSERT_TRUE(snap);
    EXPECT_EQ(snap->getRawJsonValue(), R"({"paymentAmount":"$10","status":"Pending"})");
    EXPECT_FALSE(await(day.setRawJsonValueAsync("{not json")));
    ASSERT_TRUE(await(day.removeValueAsync()));
    // Reading a removed path is a successful read of a snapshot that does not exist, not a faulted
    // task, which is why the optional can be dereferenced.
    EXPECT_FALSE(awaitValue(day.getValueAsync())->exists());
}

TEST_P(DbClient, RefusedWritesFaultAndChangeNothing) {
    auto user = root().child("Users").child(uid());
    ASSERT_TRUE(await(user.updateChildrenAsync({{"keep", 1}})));
    // One path lies inside the other, so a would have to be both the number 1 and a parent of b.
    // The whole update is refused, including the part that is valid alone.
    EXPECT_FALSE(await(user.updateChildrenAsync({{"a", 1}, {"a/b", 2}})));
    EXPECT_FALSE(await(user.updateChildrenAsync({{"bad.key", 1}})));
    EXPECT_FALSE(await(user.child("x$y").setValueAsync(1)));
    // Exact text is compared, so a leftover a, or any other trace of the three refused writes,
    // would show beside keep.
    EXPECT_EQ(awaitValue(user.getValueAsync())->getRawJsonValue(), R"({"keep":1})");
}

TEST_P(DbClient, ListenersGetTheCurrentValueThenEachChange) {
    auto user = root().child("Users").child(uid());
    ASSERT_TRUE(await(user.updateChildrenAsync({{"accessToken", "m1"}})));
    std::vector<std::string> token, missing;
    auto h1 =
        user.child("accessToken").addValueChangedListener([&](const ValueChangedEventArgs& a) {
            EXPECT_FALSE(a.databaseError);
            token.push_back(a.snapshot.exists() ? a.snapshot.valueText() : "<absent>");
        });
    auto h2 = user.child("missing").addValueChangedListener([&](const ValueChangedEventArgs& a) {
        missing.push_back(a.snapshot.exists() ? "?" : "<absent>");
    });
    // Both listeners must report before the first write. Otherwise m2 could become the first value
    // seen, and the counts below would no longer match the writes.
    ASSERT_TRUE(pumpUntil([&] { return token.size() == 1 && missing.size() == 1; }));
    EXPECT_EQ(token[0], "m1");
    EXPECT_EQ(missing[0], "<absent>");

    ASSERT_TRUE(await(
        user.updateChildrenAsync({{"accessToken", "m2"}, {"spins", 3}})));  // below the record
    ASSERT_TRUE(pumpUntil([&] { return token.size() == 2; }));
    EXPECT_EQ(token[1], "m2");
    // Replacing the parent also drops spins. The token listener hears m3, while the other path
    // stays absent before and after and so must not fire again.
    ASSERT_TRUE(await(user.setValueAsync(boost::json::object{{"accessToken", "m3"}})));  // above
    ASSERT_TRUE(pumpUntil([&] { return token.size() == 3; }));
    EXPECT_EQ(token[2], "m3");
    ASSERT_TRUE(await(user.updateChildrenAsync({{"spins", 4}})));  // unrelated to both
    user.child("accessToken").removeValueChangedListener(h1);
    ASSERT_TRUE(await(user.updateChildrenAsync({{"accessToken", "m4"}})));
    // Waiting for a condition cannot prove that nothing more arrives, so deliveries still under
    // way are given time to land before the counts are checked.
    settle();
    // The three entries are m1, m2 and m3. The spins update left the token unchanged, and m4 came
    // after its listener was removed.
    EXPECT_EQ(token.size(), 3u) << ::testing::PrintToString(token);
    EXPECT_EQ(missing.size(), 1u);
    // The callbacks hold references to this test's vectors, while the database lives on until
    // TearDown, so the listeners go before the body ends.
    user.child("missing").removeValueChangedListener(h2);
}

TEST_P(DbClient, ListenersRegisteredTogetherEachSeeTheirOwnPath) {
    // The start-up load registers listeners on several sibling leaves in one frame, with no
    // write between them; each must be fed its own path, never a neighbour's.
    auto node = root().child("Users").child(uid()).child("live");
    ASSERT_TRUE(await(node.setValueAsync(boost::json::object{{"avgCpm", 2.5},
                                                             {"payout", 5},
                                                             {"fraudCheck", false},
                                                             {"impressions", 0},
                                                             {"token", "t1"}})));
    struct Watch {
        std::string path;  // relative to the node; "" = the node itself
        std::vector<std::string> seen;
        ListenerHandle handle;
    };
    // payout appears twice to put two listeners on one path, and absent is never written. Both
    // payout entries share one expectation, because the maps below are keyed by path.
    const char* paths[] = {"avgCpm", "payout", "fraudCheck", "impressions",
                           "token",  "absent", "",           "payout"};
    // Sized once and never grown, because each callback keeps a reference to its element and a
    // reallocation would leave it dangling.
    std::vector<Watch> watches(std::size(paths));
    for (size_t i = 0; i < watches.size(); ++i) watches[i].path = paths[i];
    auto text = [](const DataSnapshot& s) {
        if (!s.exists()) return std::string("<absent>");
        return s.value().is_object() ? s.getRawJsonValue() : s.valueText();
    };
    for (auto& w : watches) {
        auto ref = w.path.empty() ? node : node.child(w.path);
        w.handle = ref.addValueChangedListener([&w, text](const ValueChangedEventArgs& a) {
            EXPECT_FALSE(a.databaseError) << w.path;
            w.seen.push_back(text(a.snapshot));
        });
    }
    const std::string record0 =
        R"({"avgCpm":2.5,"fraudCheck":false,"impressions":0,"payout":5,"token":"t1"})";
    const std::map<std::string, std::vector<std::string>> initial{
        {"avgCpm", {"2.5"}},    {"payout", {"5"}}, {"fraudCheck", {"False"}},
        {"impressions", {"0"}}, {"token", {"t1"}}, {"absent", {"<absent>"}},
        {"", {record0}}};
    auto allSeen = [&](size_t n) {
        return std::all_of(watches.begin(), watches.end(),
                           [n](const Watch& w) { return w.seen.size() >= n; });
    };
    // This check accepts one or more values, so the settle that follows gives a duplicate first
    // delivery time to arrive and fail the exact comparison.
    ASSERT_TRUE(pumpUntil([&] { return allSeen(1); }));
    settle();
    for (auto& w : watches) EXPECT_EQ(w.seen, initial.at(w.path)) << "listener on " << w.path;

    // Writes to some leaves (one partial update, one replace) reach exactly their listeners.
    ASSERT_TRUE(await(node.updateChildrenAsync({{"payout", 7}, {"impressions", 3}})));
    ASSERT_TRUE(await(node.child("fraudCheck").setValueAsync(true)));
    settle();
    const std::string record1 =
        R"({"avgCpm":2.5,"fraudCheck":true,"impressions":3,"payout":7,"token":"t1"})";
    // The partial update changes two leaves but must reach the node's listener as one event. Hence
    // this single middle state, with payout 7 and impressions 3 together and fraudCheck still
    // false.
    const std::string recordMid =
        R"({"avgCpm":2.5,"fraudCheck":false,"impressions":3,"payout":7,"token":"t1"})";
    const std::map<std::string, std::vector<std::string>> after{
        {"avgCpm", {"2.5"}},
        {"payout", {"5", "7"}},
        {"fraudCheck", {"False", "True"}},
        {"impressions", {"0", "3"}},
        {"token", {"t1"}},
        {"absent", {"<absent>"}},
        {"", {record0, recordMid, record1}}};
    // Whole histories are compared, so a missing, repeated, reordered or misdirected event fails.
    // Untouched leaves such as token must still hold just their first value.
    for (auto& w : watches) EXPECT_EQ(w.seen, after.at(w.path)) << "listener on " << w.path;
    for (auto& w : watches)
        (w.path.empty() ? node : node.child(w.path)).removeValueChangedListener(w.handle);
}

INSTANTIATE_DB_BACKENDS(DbClient);

}  // namespace
