// The tree as memory holds it, and the budgets of stored data: the compact form reads back as
// the plain JSON tree would; a write past a user's or the database's budget is refused whole,
// and what the budgets count survives a restart.
#include <gtest/gtest.h>

#include "server/treedb/compact_tree.h"
#include "server/treedb/tree_db.h"
#include "test_support.h"

namespace {
using namespace treedb;

json::value J(std::string_view text) { return json::parse(text); }
Path P(std::string_view text) { return *Path::parse(text); }

TEST(CompactTree, ReadsBackAsThePlainTreeAfterEveryKindOfWrite) {
    struct Step {
        const char* path;
        const char* value;  // normal form; "null" deletes
        const char* whole;  // the whole tree afterwards
    };
    const Step steps[] = {
        {"Users/u1",
         R"({"spins":2,"tokens":10,"name":"Player one","email":"a-long-address@example.com"})",
         R"({"Users":{"u1":{"email":"a-long-address@example.com","name":"Player one","spins":2,"tokens":10}}})"},
        {"Users/u1/spins", "3.5",
         R"({"Users":{"u1":{"email":"a-long-address@example.com","name":"Player one","spins":3.5,"tokens":10}}})"},
        // A scalar on the way down becomes an object.
        {"Users/u1/name/first", "true",
         R"({"Users":{"u1":{"email":"a-long-address@example.com","name":{"first":true},"spins":3.5,"tokens":10}}})"},
        {"Settings/u1/paypalEmail", R"("u1@pay.example")",
         R"({"Settings":{"u1":{"paypalEmail":"u1@pay.example"}},"Users":{"u1":{"email":"a-long-address@example.com","name":{"first":true},"spins":3.5,"tokens":10}}})"},
        {"Users/u1/big", "18446744073709551615",
         R"({"Settings":{"u1":{"paypalEmail":"u1@pay.example"}},"Users":{"u1":{"big":18446744073709551615,"email":"a-long-address@example.com","name":{"first":true},"spins":3.5,"tokens":10}}})"},
        // Deleting the last child of a node deletes the node, and so on up.
        {"Settings/u1/paypalEmail", "null",
         R"({"Users":{"u1":{"big":18446744073709551615,"email":"a-long-address@example.com","name":{"first":true},"spins":3.5,"tokens":10}}})"},
        {"Users/u1/name/first", "null",
         R"({"Users":{"u1":{"big":18446744073709551615,"email":"a-long-address@example.com","spins":3.5,"tokens":10}}})"},
        {"Users/u2/missing/deep", "null",
         R"({"Users":{"u1":{"big":18446744073709551615,"email":"a-long-address@example.com","spins":3.5,"tokens":10}}})"},
        {"Users/u1", R"("now a text")", R"({"Users":{"u1":"now a text"}})"},
        {"", R"({"a":-7,"b":{"c":false}})", R"({"a":-7,"b":{"c":false}})"},
        {"a", "null", R"({"b":{"c":false}})"},
        {"b/c", "null", "null"},
    };
    CompactTree tree;
    for (auto& s : steps) {
        tree.set(P(s.path), J(s.value));
        EXPECT_EQ(serializeSorted(tree.get(Path())), s.whole) << s.path << " = " << s.value;
    }
    EXPECT_EQ(tree.keyCount(), 0u) << "every key is given back once nothing uses it";
}

TEST(CompactTree, AnswersShapesAndCountsWithoutCopying) {
    CompactTree tree;
    for (int i = 0; i < 300; ++i)
        tree.set(P("Users/u" + std::to_string(i)), J(R"({"spins":1,"tokens":2,"isOnline":true})"));
    tree.shrinkToFit();
    EXPECT_EQ(tree.childCount(P("Users")), 300u);
    EXPECT_EQ(tree.valueCount(P("Users"), 100000), 900u);
    EXPECT_EQ(tree.valueCount(P("Users"), 50), 50u);
    EXPECT_EQ(tree.shapeAt(P("Users/u7")), CompactTree::Shape::Object);
    EXPECT_EQ(tree.shapeAt(P("Users/u7/spins")), CompactTree::Shape::Scalar);
    EXPECT_EQ(tree.shapeAt(P("Users/u7/spins/x")), CompactTree::Shape::Absent);
    EXPECT_EQ(tree.shapeAt(P("Users/u300")), CompactTree::Shape::Absent);
    // 300 ids, the collection's name and the three record keys, each held once.
    EXPECT_EQ(tree.keyCount(), 304u);
    for (int i = 0; i < 300; i += 2) tree.set(P("Users/u" + std::to_string(i)), nullptr);
    EXPECT_EQ(tree.childCount(P("Users")), 150u);
    EXPECT_EQ(serializeSorted(tree.get(P("Users/u299"))),
              R"({"isOnline":true,"spins":1,"tokens":2})");
    EXPECT_EQ(tree.get(P("Users/u298")), json::value(nullptr));
}

std::unique_ptr<TreeDb> openWithBudgets(const std::string& file, int64_t perOwner, int64_t all) {
    TreeDb::Options o;
    o.file = file;
    o.ownerBudgetBytes = perOwner;
    o.totalBudgetBytes = all;
    std::string error;
    auto db = TreeDb::open(o, &error);
    EXPECT_TRUE(db) << error;
    return db;
}

TEST(TreeDbBudget, AWritePastAUsersBudgetIsRefusedWholeAndShrinkingIsAlwaysTaken) {
    testsupport::TempDir dir;
    std::string file = dir.str() + "/tree.sqlite";
    auto db = openWithBudgets(file, 100, 0);
    // Rows: "Users/ana/spins" + "2" is 16 bytes, "Settings/ana/paypalEmail" + "\"a@b.c\"" 31.
    ASSERT_TRUE(
        db->writeAndWait(WriteRequest::update(P("Users/ana"), J(R"({"spins":2})").as_object()))
            .ok());
    ASSERT_TRUE(db->writeAndWait(WriteRequest::set(P("Settings/ana/paypalEmail"), "a@b.c")).ok());
    EXPECT_EQ(db->ownerBytes("ana"), 16 + 31);

    // 53 more bytes would be fine; this multi-key write needs more and stores none of it.
    auto refused = db->writeAndWait(WriteRequest::update(
        P("Users/ana"),
        J(R"({"spins":3,"note":"0123456789012345678901234567890123456789"})").as_object()));
    EXPECT_EQ(refused.error, WriteError::OverBudget);
    EXPECT_NE(refused.message.find("at most 100 bytes"), std::string::npos) << refused.message;
    EXPECT_EQ(serializeSorted(db->read(P("Users/ana")).value), R"({"spins":2})");
    EXPECT_EQ(db->ownerBytes("ana"), 47);
    // Another user has a budget of their own.
    EXPECT_TRUE(
        db->writeAndWait(WriteRequest::set(P("Users/bo/note"), json::string(std::string(70, 'x'))))
            .ok());

    // The counts come back from the stored rows: with a smaller budget ana is over it, may
    // still shrink, and may not grow.
    db.reset();
    db = openWithBudgets(file, 40, 0);
    EXPECT_EQ(db->ownerBytes("ana"), 47);
    EXPECT_EQ(db->ownerBytes("bo"), 13 + 72);
    EXPECT_EQ(db->writeAndWait(WriteRequest::set(P("Users/ana/spins"), 10)).error,
              WriteError::OverBudget);
    EXPECT_TRUE(db->writeAndWait(WriteRequest::remove(P("Settings/ana"))).ok());
    EXPECT_EQ(db->ownerBytes("ana"), 16);
    EXPECT_TRUE(db->writeAndWait(WriteRequest::set(P("Users/ana/spins"), 10)).ok());
    EXPECT_EQ(db->ownerBytes("ana"), 17);
}

TEST(TreeDbBudget, TheWholeDatabaseIsFullAtItsBudgetAndFreedRoomCanBeUsedAgain) {
    auto db = openWithBudgets("", 0, 60);
    // "Users/a/x" + "1" = 10 bytes each.
    for (const char* who : {"a", "b", "c", "d", "e", "f"})
        ASSERT_TRUE(
            db->writeAndWait(WriteRequest::set(P(std::string("Users/") + who + "/x"), 1)).ok());
    EXPECT_EQ(db->stats().storedBytes, 60);
    auto full = db->writeAndWait(WriteRequest::set(P("Users/g/x"), 1));
    EXPECT_EQ(full.error, WriteError::Full);
    EXPECT_EQ(db->read(P("Users/g")).value, json::value(nullptr));
    // Replacing a whole collection counts every row it drops and adds.
    ASSERT_TRUE(db->writeAndWait(WriteRequest::set(P("Users"), J(R"({"a":{"x":1}})"))).ok());
    EXPECT_EQ(db->stats().storedBytes, 10);
    EXPECT_EQ(db->ownerBytes("b"), 0);
    EXPECT_TRUE(db->writeAndWait(WriteRequest::set(P("Users/g/x"), 1)).ok());
}

}  // namespace
