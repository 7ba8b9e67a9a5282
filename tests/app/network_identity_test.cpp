// The geo-IP lookup on the main screen: reply parsing, the record and log
// writes, the country gate, the analytics event, the wait for the fraud switch
// and the blocked-address check.
#include "account/check_fraud_ip.h"
#include "earning_fixture.h"

namespace tarvolo::testing {
namespace {

// analytics() reads the event file in the test's profile folder anew on each call, so a test can
// empty the record of events by deleting that file.
class NetworkIdentity : public EarningTest {
  protected:
    std::vector<sdk::analytics::LoggedEvent> analytics() {
        return sdk::analytics::readEvents((profile_.folder / "analytics.jsonl").string());
    }
};

TEST(GeoIpReply, MembersApplyInOrderAndAnythingElseKeepsTheWholeBody) {
    struct Case {
        const char* body;
        const char* ip;
        const char* countryCode;
        const char* organization;
    };
    // The order that counts is the parser's, not the reply's: query beats ip even when it comes
    // first, and countryCode beats country_code. An empty ip still replaces the address, whereas a
    // reply without an address member, or one that is no object, leaves the whole body in place.
    // The organization is taken from org alone.
    const Case cases[] = {
        {R"({"ip":"1.2.3.4","query":"5.6.7.8"})", "5.6.7.8", "", ""},
        {R"({"query":"5.6.7.8","ip":"1.2.3.4"})", "5.6.7.8", "", ""},
        {R"({"ip":"1.2.3.4","country_code":"DE","countryCode":"FR"})", "1.2.3.4", "FR", ""},
        {R"({"organization":"A","org":"B"})", R"({"organization":"A","org":"B"})", "", "B"},
        {"<html>502 Bad Gateway</html>", "<html>502 Bad Gateway</html>", "", ""},
        {"", "", "", ""},
        {R"(["1.2.3.4"])", R"(["1.2.3.4"])", "", ""},
        {R"({"ip":"","country":7})", "", "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        // The fields are static, so they are cleared before each case; otherwise a value from the
        // previous reply could pass for a parsed one.
        Utils_::resetForTests();
        Utils_::ipAddress = c.body;  // as the lookup sets it before parsing
        EXPECT_EQ(GameController::getIpFromJSON(c.body), c.ip);
        EXPECT_EQ(Utils_::ipAddress, c.ip);
        EXPECT_EQ(Utils_::countryCode, c.countryCode);
        EXPECT_EQ(Utils_::organization, c.organization);
    }
    // The reset happens at the start of a round, so country still holds the last case's value
    // here. The case with the number 7 has to stay at the end of the table.
    EXPECT_EQ(Utils_::country, "7") << "members are read as text";
    Utils_::resetForTests();
}

TEST_F(NetworkIdentity, TheAddressIsWrittenAndLoggedAndTheEventCarriesAddressAndCode) {
    // The reply is set before the screen opens, because entering it starts the lookup.
    geo_.answerAs("United States", "US");
    seedController();
    enterMainScreen();
    // Loading ads is the last stage the lookup allows, so a count of 1 shows that the reply has
    // passed the country and address checks.
    ASSERT_TRUE(waitFor([&] { return manager().loadAdsCalls == 1; })) << lastLines();
    EXPECT_EQ(SurveyManager::Instance->loadSurveyCalls, 1);
    EXPECT_EQ(Utils_::ipAddress, "127.0.0.1");
    EXPECT_EQ(Utils_::city, "Test City");
    EXPECT_EQ(Utils_::organization, "Test Net");
    eng.advance(0.5);
    auto r = record();
    EXPECT_EQ(r.at("ipAddress"), "127.0.0.1");
    EXPECT_EQ(r.at("country"), "United States");
    EXPECT_EQ(countLogged("ip : 127.0.0.1"), 1);
    const auto events = analytics();
    ASSERT_EQ(events.size(), 1u);
    EXPECT_EQ(events[0].name, "ip_address_event");
    ASSERT_EQ(events[0].parameters.size(), 1u);
    EXPECT_EQ(events[0].parameters[0].name, "user_ip");
    EXPECT_EQ(events[0].parameters[0].value, "127.0.0.1 , US");
}

TEST_F(NetworkIdentity, TheCountryGateStopsEarningOnlyForTheListedNamesWhenItIsOn) {
    struct Case {
        const char* country;
        bool gateOn;
        bool earns;
    };
    // Names are matched exactly, including case, so "south korea" and "Korea, Republic of" still
    // earn. The code is KR in every round, which shows that it plays no part in the decision.
    const Case cases[] = {
        {"South Korea", true, false}, {"Pakistan", true, false},
        {"south korea", true, true},  {"Korea, Republic of", true, true},
        {"South Korea", false, true},
    };
    seedController();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.country) + (c.gateOn ? " gate on" : " gate off"));
        geo_.answerAs(c.country, "KR");
        write("Controller/UnsupportedCountriesEnabled", c.gateOn);
        // Events pile up in one file across rounds, so it is removed to let the expected size be 0
        // or 1 for this round alone.
        std::filesystem::remove(profile_.folder / "analytics.jsonl");
        // Only the first round signs in; later ones reload scene 1 for the same player. The counts
        // checked below are totals, not differences, so they rely on each load starting them from
        // zero.
        if (!GameController::Instance) {
            enterMainScreen();
        } else {
            eng.scenes().loadScene(1);
            eng.step();
            ASSERT_TRUE(waitFor([&] { return !active(mainpaths::waitPanel); }));
        }
        const long long logged = countLogged("ip : 127.0.0.1");
        ASSERT_TRUE(waitFor([&] { return countLogged("ip : 127.0.0.1") > 0; }));
        // That nothing was loaded can only be shown by letting time pass, so the round waits
        // before it looks at the counts.
        eng.advance(2);
        EXPECT_EQ(Utils_::isUnsupportedCountry, !c.earns);
        EXPECT_EQ(manager().loadAdsCalls, c.earns ? 1 : 0);
        EXPECT_EQ(SurveyManager::Instance->loadSurveyCalls, c.earns ? 1 : 0);
        EXPECT_EQ(analytics().size(), c.earns ? 1u : 0u);
        EXPECT_EQ(record().at("country"), c.country) << "written either way";
        EXPECT_GE(countLogged("ip : 127.0.0.1"), logged);
        // A stopped player is not told so: the panel keeps its loading text and no rewarded ad
        // becomes ready.
        if (!c.earns) {
            openPanel();
            EXPECT_EQ(text(mainpaths::videoDes), "Loading Video...");
            EXPECT_FALSE(ads().isRewardedAdReady(manager().adUnitId));
        }
    }
}

TEST_F(NetworkIdentity, AnUnreachableServiceTriesTheFallbackOnceAndShowsTheNetworkDialog) {
    // Nothing is expected to listen on port 1, so the connection fails at once. The settings have
    // to be reloaded before Utils_ uses the new address.
    AppSettings::current().set("ipAddressAPI_4", "http://127.0.0.1:1/geoip");
    Utils_::reloadSettings();
    seedController();
    enterMainScreen();
    // The wait is longer than elsewhere because a failed request and the fallback run one after
    // the other. Earning starts with the fallback's address, yet the failure flag and the dialog
    // stay.
    ASSERT_TRUE(waitFor([&] { return manager().loadAdsCalls == 1; }, 20)) << lastLines();
    EXPECT_TRUE(gc().isIpRequestFailed);
    EXPECT_TRUE(active("Canvas/Dialogs/NetworkErrorDialog"));
    EXPECT_EQ(Utils_::ipAddress, "127.0.0.1") << "the fallback answered";
    AppSettings::current().set("ipAddressAPI_4", "{services}/geoip");
}

// The check on its own: a list in the database, an address, and whether earning starts.
TEST_F(NetworkIdentity, TheBlockedListComparesTheFirstTwoPartsOfNumberedEntriesOnly) {
    struct Case {
        const char* what;
        const char* address;
        const char* list;
        bool blocked;
    };
    const Case cases[] = {
        {"same /16", "203.0.113.7", R"({"ip_1":"203.0.45.1"})", true},
        {"second part differs", "203.0.113.7", R"({"ip_1":"203.1.113.7"})", false},
        {"a two-part entry", "203.0.113.7", R"({"ip_1":"203.0"})", true},
        {"ip_3 is never read", "203.0.113.7", R"({"ip_1":"9.9.9.9","ip_3":"203.0.1.1"})", false},
        {"later entries are read", "203.0.113.7",
         R"({"ip_1":"9.9.9.9","ip_2":"10.1.1.1","ip_3":"203.0.1.1"})", true},
        {"other names count but are not compared", "203.0.113.7",
         R"({"ip_1":"9.9.9.9","ip_2":"9.9.9.8","note":"203.0.1.1"})", false},
        {"an empty list", "203.0.113.7", "null", false},
        {"an IPv6 player", "2001:db8::1", R"({"ip_1":"203.0.45.1"})", false},
        {"a reply that is no address", "<html>oops</html>", R"({"ip_1":"203"})", false},
        {"a one-part entry", "203.0.1.1", R"({"ip_1":"203"})", false},
        {"a number entry", "203.0.1.1", R"({"ip_1":203})", false},
    };
    seedController();
    enterMainScreen();
    // The screen's own lookup must be over before the loop, or its load calls would be counted in
    // the first case's differences.
    ASSERT_TRUE(waitFor([&] { return manager().loadAdsCalls == 1; }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        write("FraudIps", boost::json::parse(c.list));
        Utils_::ipAddress = c.address;
        Utils_::fraudIpDetected = false;
        manager().videoStatus = "Loading Video...";
        // All cases share one screen and its counters keep growing, so each case measures how much
        // they rose.
        const int ads = manager().loadAdsCalls, surveys = SurveyManager::Instance->loadSurveyCalls;
        auto task = CheckFraudIP::Instance->getIPValues();
        ASSERT_TRUE(waitFor([&] { return task.isDone(); }, 5));
        // isDone is also true for a failed task, so success is checked separately, with the error
        // as the message.
        EXPECT_TRUE(task.isCompleted()) << task.error();
        EXPECT_EQ(Utils_::fraudIpDetected, c.blocked);
        EXPECT_EQ(manager().loadAdsCalls - ads, c.blocked ? 0 : 1);
        EXPECT_EQ(SurveyManager::Instance->loadSurveyCalls - surveys, c.blocked ? 0 : 1);
        EXPECT_EQ(manager().videoStatus,
                  c.blocked ? "No Video Available, Try again later." : "Loading Video...");
    }
}

TEST_F(NetworkIdentity, TheLookupWaitsForTheFraudSwitchAndAnUnreadableSwitchCountsAsOn) {
    struct Case {
        const char* what;
        boost::json::value switchValue;
        bool earns;
    };
    // The text "maybe" is no boolean and has to be treated as on, so a listed address is stopped
    // rather than let through. Neighbouring cases use different values, so each write is a change
    // for the listener.
    const Case cases[] = {
        {"switch on, address listed", true, false},
        {"switch unreadable", "maybe", false},
        {"switch off", false, true},
    };
    seedController();
    write("FraudIps", boost::json::parse(R"({"ip_1":"127.0.9.9"})"));
    enterMainScreen();
    ASSERT_TRUE(waitFor([&] { return manager().loadAdsCalls == 1; }));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A lookup whose reply arrives before the switch's first value.
        gc().isFraudSwitchKnown = false;
        Utils_::isFraudIpCheckEnabled = false;
        Utils_::fraudIpDetected = false;
        const int ads = manager().loadAdsCalls;
        const long long replies = countLogged("ip : ");
        gc().startRoutine(gc().GetIPRequest(Utils_::ipAddressAPI_4));
        // The log line appears before any decision, so its count rising proves that the reply has
        // arrived. The following second then shows that the lookup is holding back, not merely
        // slow.
        ASSERT_TRUE(waitFor([&] { return countLogged("ip : ") > replies; }));
        eng.advance(1);
        EXPECT_EQ(manager().loadAdsCalls, ads) << "nothing is decided before the switch is known";
        // The switch's value arrives (a listener delivery).
        write("Controller/isFraudIpCheckEnable", c.switchValue);
        eng.advance(1);
        ASSERT_TRUE(gc().isFraudSwitchKnown);
        EXPECT_EQ(manager().loadAdsCalls - ads, c.earns ? 1 : 0);
        EXPECT_EQ(Utils_::fraudIpDetected, !c.earns);
    }
}

}  // namespace
}  // namespace tarvolo::testing
