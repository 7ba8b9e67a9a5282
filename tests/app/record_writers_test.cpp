// The record writers: keys, values, styles, failures and the date keys.
#include "app_fixture.h"
#include "backend/history.h"
#include "backend/record_keys.h"
#include "engine/device/culture.h"
#include "engine/json/json_helper.h"

namespace tarvolo::testing {
namespace {

// Every test enters the main screen first, which signs a player in and reads the record. The
// balance writers refuse to work without that. Writers that return a task go through await, the
// others need a step before their result can be read.
class RecordWriters : public AppTest {
  protected:
    void SetUp() override {
        seedController();
        enterMainScreen();
    }
    // Runs the engine until the task is done or 5 s have passed, then hands the task back. It may
    // come back unfinished, so callers check isCompleted or isFaulted before they rely on a
    // result.
    template <class T>
    engine::Task<T> await(engine::Task<T> t) {
        eng.advanceUntil([&] { return t.isDone(); }, 5);
        return t;
    }
};

TEST_F(RecordWriters, UpdateTokensAndUpdateUserPTSLeaveIdenticalRecords) {
    const std::string user = uid();
    Utils_::videoWatchedCount = 3;
    Utils_::spinCount = 9;
    Utils_::surveyCompletedCount = 2;
    // The record is emptied before each writer runs, so what is read back holds only the keys that
    // writer put there and the two can be compared whole.
    write("Users/" + user, boost::json::object{});
    // This token count is far beyond the 32-bit limit of 2147483647, so a narrowing anywhere on
    // the way would show. 12.25 is exact in binary, which permits the plain comparison.
    Utils_::updateTokens(user, 12.25, 123456789012LL, 3);
    eng.step();
    const auto a = read("Users/" + user);
    write("Users/" + user, boost::json::object{});
    auto awaited = await(Utils_::updateUserPTS(user, 12.25, 123456789012LL, 3));
    ASSERT_TRUE(awaited.isCompleted()) << awaited.error();
    const auto b = read("Users/" + user);
    EXPECT_EQ(a, b);
    EXPECT_EQ(keysOf(a), (std::set<std::string>{"points", "tokens", "spins", "videoWatchedCount",
                                                "spinCount", "surveyCompletedCount"}));
    EXPECT_EQ(a.at("tokens"), 123456789012LL);
    EXPECT_EQ(a.at("points"), 12.25);
}

TEST_F(RecordWriters, BalancesOfARecordThatWasNotReadAreNeverWritten) {
    // No record was ever loaded for this player. Writing would put unread balances over whatever
    // is stored, so all three writers decline: two log it, and the one with a task reports it as
    // an error.
    const std::string other = "player-never-loaded";
    Utils_::updateTokens(other, 1, 2, 3);
    Utils_::updatePoints(other, 1);
    auto awaited = await(Utils_::updateUserPTS(other, 1, 2, 3));
    eng.step();
    EXPECT_TRUE(awaited.isFaulted());
    EXPECT_EQ(awaited.error(), "the player record was not read, so no balance is written");
    EXPECT_TRUE(read("Users/" + other).is_null());
    EXPECT_TRUE(logged("updateTokens skipped: the player record was not read"));
    EXPECT_TRUE(logged("updatePoints skipped: the player record was not read"));
}

TEST_F(RecordWriters, TwoCashOutRequestsOnOneDayLeaveTheSecondAndResetTheCounters) {
    const std::string user = uid();
    Utils_::totalImprCount = 11;
    Utils_::surveyCompletedCount = 4;
    Utils_::surveyPointsEarned = 300;
    Utils_::screenoutCount = 2;
    auto first = await(Utils_::requestUpdate(user, true, "$5", "Pending"));
    ASSERT_TRUE(first.isCompleted()) << first.error();
    EXPECT_EQ(Utils_::totalImprCount, 0);
    EXPECT_EQ(Utils_::screenoutCount, 0);
    // The first request set the counters to zero, so this 1 is the only activity since then. It
    // explains the second entry: totalImpr is 1 and the other counts are 0, not the earlier 4, 300
    // and 2.
    Utils_::totalImprCount = 1;
    auto second = await(Utils_::requestUpdate(user, true, "$10", "Pending"));
    ASSERT_TRUE(second.isCompleted()) << second.error();

    const auto history = read("History/" + user);
    // The day is the key, so a second request on the same date replaces the first and one entry
    // remains.
    ASSERT_EQ(history.as_object().size(), 1u);
    const std::string day = keys::historyDayKey(engine::DateTime{2026, 12, 22});
    EXPECT_EQ(day, "22 Dec 2026");
    EXPECT_EQ(history.at(day),
              boost::json::parse(R"({"paymentAmount":"$10","status":"Pending","totalImpr":1,
        "totalSurvey":0,"surveyPointsEarned":0,"screenoutCount":0})"));
    const auto record = read("Users/" + user);
    EXPECT_EQ(record.at("cashoutRequest"), true);
    for (const char* k :
         {"totalImprCount", "surveyCompletedCount", "screenoutCount", "surveyPointsEarned"})
        EXPECT_EQ(record.at(k), 0) << k;

    // The next screen-out counts from the reset, not from before the request.
    Utils_::screenoutCount += 1;
    ASSERT_TRUE(await(Utils_::updateScreenOuts(7.5)).isCompleted());
    EXPECT_EQ(read("Users/" + user + "/screenoutCount"), 1);
}

TEST_F(RecordWriters, TheHistoryRecordSerialisesItsSixStoredFieldsInOrder) {
    History h;
    h.paymentAmount = "$20";
    h.status = "Pending";
    h.totalImpr = 5;
    h.totalSurvey = 6;
    h.surveyPointsEarned = 7;
    h.screenoutCount = 8;
    // The date is filled in to show that it is left out of the text. Reading the text back
    // therefore yields a default date.
    h.dateTime = engine::DateTime{2024, 1, 5};
    // The whole text is compared, so a change in the order or names of the fields fails here too.
    EXPECT_EQ(
        engine::json::toJson(h),
        R"({"paymentAmount":"$20","status":"Pending","totalImpr":5,"totalSurvey":6,"surveyPointsEarned":7,"screenoutCount":8})");
    const auto wrapped = engine::json::JsonHelper::ToJson(std::vector<History>{h, h});
    const auto back = engine::json::JsonHelper::FromJson<History>(wrapped);
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[1].screenoutCount, 8);
    EXPECT_EQ(back[1].dateTime, engine::DateTime{})
        << "the date comes from the day key, not the record";
}

TEST_F(RecordWriters, DateKeysUseOneCultureWhateverTheDevicesLanguage) {
    // In German March is shortened to "Mär". The keys must keep "Mar" all the same, and the parser
    // must turn the German form down, or a record's key would depend on the device that wrote it.
    engine::ScopedCulture german("de-DE");
    const engine::DateTime t{2024, 3, 5, 15, 4, 5};
    EXPECT_EQ(keys::historyDayKey(t), "05 Mar 2024");
    EXPECT_EQ(keys::activityTimeKey(t), "2024-03-05 15:04:05");
    EXPECT_EQ(keys::todayKey(t), "2024-03-05");
    EXPECT_EQ(keys::parseHistoryDayKey("05 Mar 2024"), engine::DateTime(2024, 3, 5));
    EXPECT_FALSE(keys::parseHistoryDayKey("05 Mär 2024").has_value());
}

TEST_F(RecordWriters, TheVideoLineCarriesEmptyTextsBeforeAnyGeoIpReply) {
    // Entering the screen starts the address lookup, which may have filled these already, so they
    // are emptied to give the state before a reply.
    Utils_::ipAddress.clear();
    Utils_::country.clear();
    Utils_::city.clear();
    Utils_::organization.clear();
    Utils_::avgCPM = 2.5;
    Utils_::totalRevenue = 0.125;
    ASSERT_TRUE(
        await(Utils_::updateAfterVideo(3, 4, 5, "reward_video_done", "SimNet")).isCompleted());
    eng.step();
    const auto record = read("Users/" + uid());
    EXPECT_EQ(record.at("spins"), 3);
    EXPECT_EQ(record.at("videoWatchedCount"), 4);
    EXPECT_EQ(record.at("totalImprCount"), 5);
    EXPECT_EQ(record.at("totalRevenue"), 0.125);
    auto texts = activityTexts();
    // The labels stay in the line even when their values are empty, and points and tokens show the
    // new account's zeros. The match is exact, spaces included.
    const std::string expected =
        "reward_video_done \n Network : SimNet \n Points : 0 Tokens : 0 Spins : 3 Total Impr : 5, "
        "Ip : , "
        "Country : , City : , Organization : , Avg CPM : 2.5";
    EXPECT_NE(std::find(texts.begin(), texts.end(), expected), texts.end());
}

TEST_F(RecordWriters, LinesInOneSecondEachKeepTheirOwnKey) {
    // With the clock held at one second the three lines compete for one key. The first takes it
    // plain and the next ones get -2 and -3, so none overwrites another; when the clock moves on,
    // the numbering starts afresh.
    engine::DateTime::setNowSource([] { return engine::DateTime{2026, 12, 22, 23, 5, 12}; });
    Utils_::updateLog("first");
    Utils_::updateLog("second");
    Utils_::updateLog("third");
    engine::DateTime::setNowSource([] { return engine::DateTime{2026, 12, 22, 23, 5, 13}; });
    Utils_::updateLog("next second");
    eng.step();
    const auto day = read("ActivityLog/" + uid() + "/" + Utils_::today);
    EXPECT_EQ(day.at("2026-12-22 23:05:12"), "first");
    EXPECT_EQ(day.at("2026-12-22 23:05:12-2"), "second");
    EXPECT_EQ(day.at("2026-12-22 23:05:12-3"), "third");
    EXPECT_EQ(day.at("2026-12-22 23:05:13"), "next second");
}

TEST_F(RecordWriters, TheSignInLineSurvivesTheDeviceLineOfTheSameSecond) {
    // Sign-in and the main screen's start log within the same second of the device clock.
    auto texts = activityTexts();
    EXPECT_NE(std::find(texts.begin(), texts.end(), "Login"), texts.end());
    // rfind with position 0 can match only at the start, so this tests for the prefix and leaves
    // the device's own details open.
    EXPECT_NE(std::find_if(texts.begin(), texts.end(),
                           [](auto& t) { return t.rfind("Device OS : ", 0) == 0; }),
              texts.end());
}

TEST_F(RecordWriters, AwaitableWritersFaultWithoutASignedInPlayerAndFireAndForgetOnesLog) {
    // Signing out after the screen has started leaves the writers without a player. Those that
    // return a task report this through its error; updateLog returns nothing to check, so the log
    // is the only place it shows.
    sdk::auth::Auth::defaultInstance().signOut();
    auto t = await(Utils_::updateOnlineStatus(true));
    EXPECT_TRUE(t.isFaulted());
    EXPECT_EQ(t.error(), "no user is signed in");
    Utils_::updateLog("nobody");
    EXPECT_TRUE(logged("updateLog skipped: no user is signed in"));
}

}  // namespace
}  // namespace tarvolo::testing
