// The global settings seed: what a new server's database lacks is written from the file, what an
// operator set is never overwritten, and a file it cannot apply is refused with the reason.
#include "server/global_settings_seed.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <boost/json.hpp>
#include <filesystem>
#include <fstream>

#include "server/treedb/tree_db.h"

namespace {
namespace json = boost::json;
using treedb::Path;

struct SeedTest : ::testing::Test {
    std::string file = (std::filesystem::temp_directory_path() /
                        ("tarvolo-seed-test-" + std::to_string(::getpid()) + ".json"))
                           .string();
    std::unique_ptr<treedb::TreeDb> db;
    SeedTest() {
        std::string error;
        db = treedb::TreeDb::open({}, &error);
    }
    ~SeedTest() override { std::filesystem::remove(file); }
    bool seed(const std::string& text, std::string* error) {
        std::ofstream(file) << text;
        return server::seedGlobalSettings(*db, file, error);
    }
    json::value at(const char* path) { return db->read(*Path::parse(path)).value; }
};

TEST_F(SeedTest, WritesWhatIsMissingAndKeepsWhatAnOperatorSet) {
    std::string error;
    ASSERT_TRUE(db);
    ASSERT_TRUE(seed(R"({"Controller": {"avgCpm": 2.5, "enabled": true}, "FraudIps": {}})", &error))
        << error;
    EXPECT_EQ(at("Controller"), json::parse(R"({"avgCpm": 2.5, "enabled": true})"));
    ASSERT_TRUE(db->writeAndWait(treedb::WriteRequest::update(*Path::parse("Controller"),
                                                              json::object{{"avgCpm", 4}}))
                    .ok());
    // A newer seed adds its new key; the operator's value stays.
    ASSERT_TRUE(seed(R"({"Controller": {"avgCpm": 2.5, "enabled": true, "limit": 3}})", &error))
        << error;
    EXPECT_EQ(at("Controller"), json::parse(R"({"avgCpm": 4, "enabled": true, "limit": 3})"));
}

TEST_F(SeedTest, AFileItCannotApplyIsRefusedWithTheReason) {
    ASSERT_TRUE(db);
    struct Case {
        const char* text;
        const char* why;
    } cases[] = {
        {"[1, 2]", "not a JSON object"},
        {R"({"Controller": 3})", "\"Controller\" is not an object"},
        // Found by fuzzing: written as Controller/Vide/OrReward, then never seen as present.
        {R"({"Controller": {"Vide/OrReward": 0}})",
         "\"Controller\" has \"Vide/OrReward\", which is not a single key"},
        {R"({"Controller": {"/limit": 0}})",
         "\"Controller\" has \"/limit\", which is not a single key"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::string error;
        EXPECT_FALSE(seed(c.text, &error));
        EXPECT_EQ(error, file + ": " + c.why);
    }
    EXPECT_TRUE(at("Controller").is_null());
}

TEST_F(SeedTest, AFileRefusedAtALaterNodeWritesNothing) {
    ASSERT_TRUE(db);
    std::string error;
    EXPECT_FALSE(
        seed(R"({"Controller": {"avgCpm": 2.5}, "FraudIps": {"10.0.0.1/8": true}})", &error));
    EXPECT_EQ(error, file + ": \"FraudIps\" has \"10.0.0.1/8\", which is not a single key");
    EXPECT_TRUE(at("Controller").is_null());
    // A write the database refuses (here: past the stored-data budget) also leaves it as it was.
    std::string openError;
    treedb::TreeDb::Options small;
    small.totalBudgetBytes = 200;
    db = treedb::TreeDb::open(small, &openError);
    ASSERT_TRUE(db) << openError;
    EXPECT_FALSE(seed(
        R"({"Controller": {"avgCpm": 2.5}, "FraudIps": {"a": ")" + std::string(400, 'x') + R"("}})",
        &error));
    EXPECT_NE(error.find("nothing was written"), std::string::npos) << error;
    EXPECT_TRUE(at("Controller").is_null());
    EXPECT_TRUE(at("FraudIps").is_null());
}

}  // namespace
