// The wallet on the main screen, on the fixed clock with the in-process
// services: redemption, cash-out rules, the history list, settings, rating
// and the side menu.
#include <gmock/gmock.h>

#include "app/game_controller.h"
#include "app_fixture.h"
#include "backend/platform.h"
#include "backend/record_keys.h"
#include "engine/device/application.h"
#include "engine/device/culture.h"
#include "engine/net/download_cache.h"
#include "wallet/cashout_controller.h"
#include "wallet/history_panel.h"
#include "wallet/rate_dialog.h"
#include "wallet/redeem_controller.h"
#include "wallet/side_menu_controller.h"
#include "wallet/slide_in_menu.h"
#include "wallet/wallet_screens.h"

namespace tarvolo {
namespace {

namespace wp = walletpaths;

// Drives the wallet through its screen objects: the tests tap buttons, type into fields and move
// engine time on, then compare the shown text, the controllers' values in memory and the stored
// records. SetUp seeds the data and enters the main screen first, so the controllers' Instance
// pointers can be used in the test bodies. Fixed delays are run through with eng.advance, while
// answers from the database are mostly awaited with waitFor. Several tests set the shared counters
// in Utils_ directly, and some empty Utils_::dbReference to make the database fail, putting it
// back where later steps need it.
class Wallet : public testing::AppTest {
  protected:
    void SetUp() override {
        seedController();
        enterMainScreen();
    }
    // Instance is read afresh on every call and dereferenced, so this helper and menu() need the
    // main screen to be loaded.
    GameController& gc() { return *GameController::Instance; }
    SideMenuController& menu() { return *SideMenuController::Instance; }
    // Sets the field's text in one go instead of key by key; the object at the path must carry an
    // InputField.
    void typeInto(const char* path, const std::string& text) {
        object(path).getComponent<engine::InputField>()->setText(text);
    }
    // Opens a wallet panel through the side menu, as a player would.
    void openFromMenu(const char* entry) {
        tap("Canvas/Header/MenuButton");
        // 0.4 seconds outlasts the slide, so the entry is tapped on a menu at rest; the second
        // wait lets the menu close again after the tap.
        eng.advance(0.4);
        tap(entry);
        eng.advance(0.4);
    }
    void redeem(const std::string& amount) {
        tap(mainpaths::redeemButton);
        // A failed ASSERT leaves only this helper, not the test that called it, so callers check
        // the resulting panels themselves.
        ASSERT_TRUE(active(wp::redeemPanel));
        typeInto(wp::tokenField, amount);
        tap(wp::redeemButton);
    }
    // The player's own day key on the fixture's clock.
    void setClock(engine::DateTime t) {
        clock_ = t;
        // The source returns clock_ itself, so the time stands still however far the engine is
        // advanced and moves only with the next setClock. The lambda holds a pointer to this
        // fixture and is valid only as long as the fixture lives.
        engine::DateTime::setNowSource([this] { return clock_; });
    }
    // An empty address still creates the settings record, which lets a test tell a blank e-mail
    // from a missing record.
    void saveEmail(const std::string& email) {
        write("Settings/" + uid(), boost::json::object{{"paypalEmail", email}});
    }
    engine::DateTime clock_;
};

TEST_F(Wallet, RedemptionFollowsTheConversionTable) {
    // One redemption: the average CPM, the counters and the token balance before it, the amount
    // typed, then the message and the points it must give.
    struct Case {
        double avgCpm;
        std::int64_t videos, spins, balance;
        const char* amount;
        const char* message;
        double points;
    };
    const Case cases[] = {
        {0.5, 4, 3, 100000, "100000", "You got 4.3 Points!", 4.3},
        {0.5, 4, 0, 100000, "100000", "You got 2 Points!", 2},
        {0, 0, 0, 50000, "50000", "You got 0.5 Points!", 0.5},
        {0.25, 1, 0, 50000, "50000", "You got 0.625 Points!", 0.62},
        {0, 0, 2, 250000, "150000", "You got 3.2 Points!", 3.2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        // Points start from zero in every round, so the balance checked below is exactly what this
        // one redemption gave.
        menu().points = 0;
        gc().currentTokens = gc().tokenD = c.balance;
        write("Controller/avgCpm", c.avgCpm);  // the live setting the redemption reads
        // The new setting reaches Utils_::avgCPM through the engine, so a frame has to run before
        // the redemption; the assertion stops the test if the old value is still in use.
        eng.step();
        ASSERT_EQ(Utils_::avgCPM, c.avgCpm);
        Utils_::videoWatchedCount = c.videos;
        Utils_::spinCount = c.spins;
        redeem(c.amount);
        EXPECT_FALSE(active(wp::redeemPanel)) << "the panel hides itself";
        ASSERT_TRUE(active(wp::gotPointsPanel));
        EXPECT_EQ(text(wp::gotPointsText), c.message);
        // The message and the balance can differ: in the fourth case the player reads 0.625, but
        // 0.62 is what the points hold and what is stored.
        EXPECT_DOUBLE_EQ(menu().points, c.points);
        // The number is formatted through the current culture, so the expected text follows the
        // device's decimal sign.
        EXPECT_EQ(text(mainpaths::pointsText),
                  "Points : " + engine::Culture::current().toText(c.points));
        // Only the typed amount is taken, not the whole balance: in the last case 250000 - 150000
        // leaves 100000 tokens.
        const std::int64_t left = c.balance - std::stoll(c.amount);
        EXPECT_EQ(gc().currentTokens, left);
        // Both counters are used up by the redemption, so the same videos and spins cannot earn
        // points a second time.
        EXPECT_EQ(Utils_::videoWatchedCount, 0);
        EXPECT_EQ(Utils_::spinCount, 0);
        eng.advance(2.5);  // the token count runs down, then the log line is written
        auto record = read("Users/" + uid());
        EXPECT_DOUBLE_EQ(record.at("points").to_number<double>(), c.points);
        EXPECT_EQ(record.at("tokens").to_number<std::int64_t>(), left);
        EXPECT_EQ(record.at("videoWatchedCount").to_number<std::int64_t>(), 0);
        EXPECT_EQ(record.at("spinCount").to_number<std::int64_t>(), 0);
        EXPECT_EQ(text(mainpaths::tokenText), std::to_string(left));
        tap(wp::gotPointsOk);
        EXPECT_FALSE(active(wp::gotPointsPanel));
    }
    // Checked once after all rounds; the activity log needs at least one entry with this prefix.
    EXPECT_THAT(activityTexts(), ::testing::Contains(::testing::StartsWith("Redeem Points : ")));
}

TEST_F(Wallet, RedemptionRefusesInOrderAndTheDescriptionReturnsAfterThreeSeconds) {
    // One refused amount with the balance it is tried against and the words the panel must show.
    struct Case {
        std::int64_t balance;
        const char* amount;
        const char* message;  // nullptr: nothing is said
    };
    // Zero and -50000 divide evenly by 50000 and are still refused, so the rule asks for a
    // positive multiple. 75000 appears twice: against 60000 tokens it breaks both rules and the
    // balance message wins, against 100000 only the multiple is wrong.
    const Case cases[] = {
        {100000, "", "Please Enter amount of Tokens"},
        {60000, "75000", "You have not enough Tokens"},  // the balance check comes first
        {100000, "75000", "Please enter amount Multiple of 50000"},
        {100000, "0", "Please enter amount Multiple of 50000"},
        {100000, "-50000", "Please enter amount Multiple of 50000"},
        {100000, "-", nullptr},  // not a whole number
    };
    // The line breaks and the space before the first one are part of the comparison, so this has
    // to match the panel's own text exactly.
    const std::string initial = "Convert Tokens to Points \nMinimum Tokens 50000";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.amount);
        gc().currentTokens = c.balance;
        menu().points = 1;
        redeem(c.amount);
        ASSERT_TRUE(active(wp::redeemPanel)) << "a refusal keeps the panel up";
        EXPECT_FALSE(active(wp::gotPointsPanel));
        // Input that is not a number changes no text, so the initial description is expected in
        // place of a message.
        EXPECT_EQ(text(wp::redeemDescription), c.message ? c.message : initial);
        EXPECT_EQ(gc().currentTokens, c.balance);
        EXPECT_EQ(menu().points, 1);
        // 2.9 and then 0.2 seconds bracket the three-second mark: the message must still stand at
        // 2.9 and be gone by 3.1.
        eng.advance(2.9);
        EXPECT_EQ(text(wp::redeemDescription), c.message ? c.message : initial);
        eng.advance(0.2);
        EXPECT_EQ(text(wp::redeemDescription), initial);
        // Closed by hand because a refusal leaves the panel up, and the next round opens it again
        // from the main screen.
        tap("Canvas/Wallet/RedeemPanel/Card/CloseButton");
    }
}

TEST_F(Wallet, ARedemptionTheDatabaseRefusesIsUndoneAndThePlayerIsTold) {
    menu().points = 1;
    gc().currentTokens = gc().tokenD = 100000;
    // Non-zero counters make the undo visible, since a redemption that goes through sets both to
    // 0.
    Utils_::videoWatchedCount = 2;
    Utils_::spinCount = 1;
    Utils_::dbReference = {};  // every write now fails at once
    redeem("50000");
    // One frame is enough for the failed write to come back and replace the message in the points
    // panel.
    eng.step();
    EXPECT_EQ(text(wp::gotPointsText), RedeemController::failedText);
    EXPECT_DOUBLE_EQ(menu().points, 1);
    EXPECT_EQ(gc().currentTokens, 100000);
    EXPECT_EQ(Utils_::videoWatchedCount, 2);
    EXPECT_EQ(Utils_::spinCount, 1);
    // The shown token count changes gradually, so it is compared only once it has had time to
    // settle on the restored balance.
    eng.advance(2.5);
    EXPECT_EQ(text(mainpaths::tokenText), "100000");
    EXPECT_EQ(text(mainpaths::pointsText), "Points : 1");
}

TEST_F(Wallet, CashOutChecksPointsEmailAndDayAndStoresOnePendingRecord) {
    // Ten minutes before midnight, so that a step of the clock further down can cross into the
    // next day.
    setClock({2026, 12, 22, 23, 50, 0});
    auto& cash = *object(wp::cashoutPanel).getComponent<CashoutController>();
    openFromMenu(wp::menuCashout);
    ASSERT_TRUE(active(wp::cashoutPanel));

    // 4999.99 points are not enough for $5: nothing is read or written.
    menu().points = 4999.99;
    // The points check answers within the tap itself, which is why nothing is awaited here and the
    // loading panel never shows.
    tap(wp::cashout5);
    EXPECT_TRUE(active(wp::noPointsMsg));
    EXPECT_FALSE(active(wp::cashoutLoading));
    tap("Canvas/Wallet/CashoutPanel/NoPointsMsgPanel/Card/OkButton");

    // No settings record: the e-mail dialog, above the loading panel; its button closes both.
    menu().points = 25000;
    tap(wp::cashout20);
    ASSERT_TRUE(waitFor([&] { return active(wp::errorDialog); }));
    EXPECT_TRUE(active(wp::cashoutLoading));
    tap(wp::errorDialogOk);
    EXPECT_FALSE(active(wp::cashoutLoading));
    // The busy flag must be cleared on a refusal too, or the next cash-out tap would be ignored.
    EXPECT_FALSE(cash.isBusy());
    // An empty e-mail counts as none.
    saveEmail("");
    tap(wp::cashout20);
    ASSERT_TRUE(waitFor([&] { return active(wp::errorDialog); }));
    tap(wp::errorDialogOk);
    EXPECT_EQ(menu().points, 25000);

    // With an e-mail, $20 goes through once, however fast the second tap comes.
    saveEmail("pat@paypal.example");
    // Values other than zero show that the counters are copied into the history record before they
    // are reset.
    Utils_::totalImprCount = 7;
    Utils_::surveyCompletedCount = 2;
    tap(wp::cashout20);
    EXPECT_TRUE(active(wp::cashoutLoading));
    EXPECT_TRUE(cash.isBusy());
    // Called on the controller directly, past the covered button, to show that the busy flag alone
    // turns a second request away.
    cash.cashout20();  // a second tap while the first runs (the loading panel covers the button)
    ASSERT_TRUE(waitFor([&] { return active(wp::successMsg); }));
    EXPECT_FALSE(active(wp::cashoutLoading));
    // $20 costs 20000 points, 1000 to the dollar, so 25000 leaves 5000; a double debit would show
    // here.
    EXPECT_EQ(menu().points, 5000);
    EXPECT_EQ(text(mainpaths::pointsText), "Points : 5000");
    const auto history = read("History/" + uid());
    // The record's key is the local day, so there is room for one request a day.
    ASSERT_EQ(keysOf(history), (std::set<std::string>{"22 Dec 2026"}));
    const auto& day = history.at("22 Dec 2026");
    EXPECT_EQ(day.at("paymentAmount"), "$20");
    EXPECT_EQ(day.at("status"), "Pending");
    EXPECT_EQ(day.at("totalImpr"), 7);
    EXPECT_EQ(day.at("totalSurvey"), 2);
    auto record = read("Users/" + uid());
    // The player's own record changes along with the history entry: the request flag is set, the
    // points are debited and the impression count starts again from 0.
    EXPECT_EQ(record.at("cashoutRequest"), true);
    EXPECT_DOUBLE_EQ(record.at("points").to_number<double>(), 5000);
    EXPECT_EQ(record.at("totalImprCount"), 0);
    EXPECT_EQ(Utils_::totalImprCount, 0);
    EXPECT_EQ(Utils_::surveyCompletedCount, 0);
    tap("Canvas/Wallet/CashoutPanel/SuccessMsgPanel/Card/OkButton");

    // A second request on the same local day, for any amount, debits nothing.
    tap(wp::cashout5);
    ASSERT_TRUE(waitFor([&] { return active(wp::errorHistoryDialog); }));
    EXPECT_FALSE(active(wp::cashoutLoading));
    EXPECT_EQ(menu().points, 5000);
    tap("Canvas/Wallet/CashoutPanel/ErrorHistoryDialog/Card/OkButton");

    // Just after local midnight it is a new day: exactly 5000 points are enough for $5.
    setClock({2026, 12, 23, 0, 0, 1});
    tap(wp::cashout5);
    ASSERT_TRUE(waitFor([&] { return active(wp::successMsg); }));
    EXPECT_EQ(menu().points, 0);
    // The first day's record stays beside the new one; a new request adds a key and replaces
    // nothing.
    EXPECT_EQ(keysOf(read("History/" + uid())),
              (std::set<std::string>{"22 Dec 2026", "23 Dec 2026"}));
    EXPECT_EQ(read("History/" + uid() + "/23 Dec 2026/paymentAmount"), "$5");
}

TEST_F(Wallet, ACashOutThatCannotReachTheDatabaseChangesNothingAndSaysSo) {
    saveEmail("pat@paypal.example");
    openFromMenu(wp::menuCashout);
    menu().points = 6000;
    auto& cash = *object(wp::cashoutPanel).getComponent<CashoutController>();
    // Emptied only after the e-mail is stored and the panel is open, so the first thing to fail is
    // the cash-out's own read of the settings.
    Utils_::dbReference = {};
    tap(wp::cashout5);
    ASSERT_TRUE(waitFor([&] { return active(wp::cashoutFailed); }));
    EXPECT_EQ(text(wp::cashoutFailedText), CashoutController::settingsReadFailedText);
    EXPECT_EQ(menu().points, 6000);
    EXPECT_FALSE(active(wp::cashoutLoading));
    EXPECT_FALSE(cash.isBusy());
    EXPECT_FALSE(active(wp::successMsg));
    // The database is set up again before the history is read back; null means that no request was
    // stored.
    Utils_::initDatabase();
    EXPECT_TRUE(read("History/" + uid()).is_null());
}

TEST_F(Wallet, HistoryShowsAtMostTwentyRowsNewestFirstAndSkipsKeysThatAreNotDates) {
    boost::json::object history;
    const char* months[] = {"Jan", "Feb", "Mar"};
    // Gives 25 different days spread over three months: i = 0 is 01 Jan with $5, i = 23 is 24 Mar
    // with $28. Stored order and date order differ, so the panel has to sort.
    for (int i = 0; i < 25; ++i) {
        char key[32];
        std::snprintf(key, sizeof key, "%02d %s 2026", 1 + i % 25, months[i % 3]);
        history[key] = boost::json::object{{"paymentAmount", "$" + std::to_string(5 + i)},
                                           {"status", i == 0 ? "Paid" : "Pending"}};
    }
    history["not a date"] = boost::json::object{{"paymentAmount", "$99"}, {"status", "Pending"}};
    write("History/" + uid(), history);
    // The total shown comes from this counter and is not added up from the rows, whose amounts
    // would come to 425.
    Utils_::totalEarned = 35;
    openFromMenu(wp::menuHistory);
    ASSERT_TRUE(waitFor([&] { return !active(wp::historyProgress); }));
    auto& panel = *object(wp::historyPanel).getComponent<HistoryPanel>();
    EXPECT_EQ(panel.counter, 25) << "only the records that can be shown count";
    EXPECT_EQ(panel.itemLimit, 20);
    // The scroll area grows by 120 for each row shown: 20 rows make 2400, and the five records
    // over the limit add nothing.
    EXPECT_EQ(object(wp::historyContent).transform().sizeDelta().y, 2400);
    auto& grid = object(wp::historyGrid).transform();
    ASSERT_EQ(grid.childCount(), 20);
    // Each row holds its cells as children, 0 for the day, 1 for the amount and 2 for the status,
    // and the text sits in the first child of the cell.
    auto cell = [&](int row, int i) {
        auto& c = grid.getChild(row).getChild(i).getChild(0);
        return c.gameObject().getComponent<engine::Text>()->text;
    };
    // The newest: 24 Mar (i = 23), then 23 Feb (i = 22), 22 Jan (i = 21), 21 Mar ...
    EXPECT_EQ(cell(0, 0), "24 Mar 2026");
    EXPECT_EQ(cell(0, 1), "$28");
    // i = 20 follows i = 23 because the whole date decides: the eight March days come first, then
    // the eight in February, which leaves room for four of the nine in January.
    EXPECT_EQ(cell(1, 0), "21 Mar 2026");
    for (int r = 1; r < 20; ++r) {
        auto a = keys::parseHistoryDayKey(cell(r - 1, 0));
        auto b = keys::parseHistoryDayKey(cell(r, 0));
        // parseHistoryDayKey gives an empty result for text that is not a date, so both values are
        // checked before they are dereferenced.
        ASSERT_TRUE(a && b);
        EXPECT_GE(*a, *b) << "row " << r;
    }
    // Only the record with the unreadable key carries $99; the dated ones run from $5 to $29.
    for (int r = 0; r < 20; ++r) EXPECT_NE(cell(r, 1), "$99");
    EXPECT_TRUE(logged("not a date"));
    EXPECT_EQ(text(wp::historyTotal), "Total Earned : $35");
    EXPECT_TRUE(active(wp::historyTotal));
    EXPECT_FALSE(active(wp::historyStatus));

    // Hidden and shown again: the rows are rebuilt, not added to.
    tap("Canvas/Wallet/HistoryPanel/Card/CloseButton");
    eng.step();
    // Showing the panel is what starts the load, so it can be switched on directly without going
    // through the menu.
    object(wp::historyPanel).setActive(true);
    ASSERT_TRUE(waitFor([&] { return !active(wp::historyProgress); }));
    eng.step();
    // A count of 40 here would mean that the rows of the first showing were still in the grid.
    EXPECT_EQ(grid.childCount(), 20);
}

TEST_F(Wallet, HistoryOfThreeRequestsAndOfNone) {
    openFromMenu(wp::menuHistory);
    ASSERT_TRUE(waitFor([&] { return !active(wp::historyProgress); }));
    EXPECT_EQ(object(wp::historyGrid).transform().childCount(), 0);
    EXPECT_TRUE(active(wp::historyStatus));
    EXPECT_EQ(text(wp::historyStatus), "No cash-out yet.");
    EXPECT_FALSE(active(wp::historyTotal));
    tap("Canvas/Wallet/HistoryPanel/Card/CloseButton");

    // Neither in date order nor within one year: 07 Mar 2025 must come last although March is
    // later than January, so the year has to weigh before the month.
    write("History/" + uid(),
          boost::json::parse(R"({"05 Jan 2026":{"paymentAmount":"$5","status":"Paid"},
                                 "07 Mar 2025":{"paymentAmount":"$10","status":"Paid"},
                                 "06 Jan 2026":{"paymentAmount":"$20","status":"Pending"}})"));
    object(wp::historyPanel).setActive(true);
    ASSERT_TRUE(waitFor([&] { return !active(wp::historyProgress); }));
    auto& grid = object(wp::historyGrid).transform();
    ASSERT_EQ(grid.childCount(), 3);
    EXPECT_EQ(object(wp::historyContent).transform().sizeDelta().y, 360);
    const char* days[] = {"06 Jan 2026", "05 Jan 2026", "07 Mar 2025"};
    const char* status[] = {"Pending", "Paid", "Paid"};
    for (int r = 0; r < 3; ++r) {
        EXPECT_EQ(grid.getChild(r)
                      .getChild(0)
                      .getChild(0)
                      .gameObject()
                      .getComponent<engine::Text>()
                      ->text,
                  days[r]);
        EXPECT_EQ(grid.getChild(r)
                      .getChild(2)
                      .getChild(0)
                      .gameObject()
                      .getComponent<engine::Text>()
                      ->text,
                  status[r]);
    }
    EXPECT_EQ(text(wp::historyStatus), "All History Loaded!");

    // On a German device the same records read in German; the stored keys stay as they are.
    tap("Canvas/Wallet/HistoryPanel/Card/CloseButton");
    // Restores en-US in its destructor, so a failed ASSERT that leaves the test early does not
    // hand the German culture on to later tests.
    struct German {
        German() { engine::Culture::setCurrent("de-DE"); }
        ~German() { engine::Culture::setCurrent("en-US"); }
    };
    {
        German german;
        object(wp::historyPanel).setActive(true);
        ASSERT_TRUE(waitFor([&] { return !active(wp::historyProgress); }));
        eng.step();
        ASSERT_EQ(grid.childCount(), 3);
        // Only the month names change with the culture; the order and the two-digit days stay the
        // same.
        const char* days[] = {"06 Jan. 2026", "05 Jan. 2026", "07 März 2025"};
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(grid.getChild(r)
                          .getChild(0)
                          .getChild(0)
                          .gameObject()
                          .getComponent<engine::Text>()
                          ->text,
                      days[r]);
    }

    // Only a record whose key is not a date: nothing to show, so no "All History Loaded!".
    tap("Canvas/Wallet/HistoryPanel/Card/CloseButton");
    write("History/" + uid(), boost::json::parse(R"({"someday":{"paymentAmount":"$5"}})"));
    object(wp::historyPanel).setActive(true);
    ASSERT_TRUE(waitFor([&] { return !active(wp::historyProgress); }));
    eng.step();
    EXPECT_EQ(grid.childCount(), 0);
    EXPECT_EQ(text(wp::historyStatus), "No cash-out yet.");
}

TEST_F(Wallet, AnEmptyHistorySaysWhereRequestsWillShowAndAFailedReadSaysSo) {
    openFromMenu(wp::menuHistory);
    ASSERT_TRUE(waitFor([&] { return !active(wp::historyProgress); }));
    EXPECT_TRUE(active("Canvas/Wallet/HistoryPanel/Card/EmptyNote"));
    EXPECT_EQ(text("Canvas/Wallet/HistoryPanel/Card/EmptyNote/Text"), HistoryPanel::emptyText);
    tap("Canvas/Wallet/HistoryPanel/Card/CloseButton");

    // The database cannot be reached: no empty history, but the failure and the way out.
    const auto db = Utils_::dbReference;
    Utils_::dbReference = {};
    object(wp::historyPanel).setActive(true);
    // With no database the read fails at once, so a single frame is enough and the progress sign
    // must already be gone.
    eng.step();
    EXPECT_FALSE(active(wp::historyProgress));
    EXPECT_FALSE(active(wp::historyStatus));
    // The note used for an empty history also carries the failure text, so its wording is what
    // tells the two cases apart.
    EXPECT_EQ(text("Canvas/Wallet/HistoryPanel/Card/EmptyNote/Text"), HistoryPanel::readFailedText);
    Utils_::dbReference = db;
    tap("Canvas/Wallet/HistoryPanel/Card/CloseButton");

    write("History/" + uid(),
          boost::json::parse(R"({"05 Jan 2026":{"paymentAmount":"$5","status":"Paid"}})"));
    object(wp::historyPanel).setActive(true);
    ASSERT_TRUE(waitFor([&] { return !active(wp::historyProgress); }));
    // As soon as there is one record to show, the note has to disappear, even though earlier
    // showings of the same panel had it up.
    EXPECT_FALSE(active("Canvas/Wallet/HistoryPanel/Card/EmptyNote"));
}

TEST_F(Wallet, SettingsSaveTheEmailAsTypedAndShowTheStoredOneHalfASecondAfterOpening) {
    saveEmail("old@paypal.example");
    openFromMenu(wp::menuSettings);
    // openFromMenu stops 0.4 seconds after the entry is tapped, so this text is in the field
    // before the stored address arrives and is overwritten by it.
    typeInto(wp::emailField, "typed but not saved");
    eng.advance(0.6);
    EXPECT_EQ(object(wp::emailField).getComponent<engine::InputField>()->text(),
              "old@paypal.example");
    // The address is not checked for its form: text without an at sign is stored as it is and
    // reported as saved.
    typeInto(wp::emailField, "no-at-sign.example");
    tap(wp::saveButton);
    ASSERT_TRUE(waitFor([&] { return !active(wp::settingsLoading); }));
    EXPECT_EQ(read("Settings/" + uid() + "/paypalEmail"), "no-at-sign.example");
    EXPECT_EQ(text(wp::settingsStatus), "Your PayPal e-mail is saved.");
    // Saving an empty field is allowed and clears the stored address, which the cash-out then
    // treats as having none.
    typeInto(wp::emailField, "");
    tap(wp::saveButton);
    ASSERT_TRUE(waitFor([&] { return !active(wp::settingsLoading); }));
    EXPECT_EQ(read("Settings/" + uid() + "/paypalEmail"), "");
}

TEST_F(Wallet, RatingStoresTheStarsAndOpensTheStoreAboveThree) {
    struct Case {
        std::vector<int> presses;
        int stored;
        bool opensStore;
    };
    // Three and four stars sit on either side of the store limit. {5, 2} shows that the last press
    // counts: 2 is stored, and the earlier 5 does not open the store.
    const Case cases[] = {{{4}, 4, true}, {{3}, 3, false}, {{5, 2}, 2, false}, {{5}, 5, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stored);
        // The list of opened addresses keeps growing from round to round, so each round compares
        // with its own starting size.
        const auto opened = platform::openedUrls().size();
        openFromMenu(wp::menuStars);
        for (int p : c.presses) tap("Canvas/Wallet/RateDialog/Card/Stars/Star" + std::to_string(p));
        auto& stars = object(wp::rateStars).transform();
        auto& dialog = *object(wp::rateDialog).getComponent<RateDialog>();
        EXPECT_EQ(dialog.rateVal, c.stored);
        // The buttons are named from Star1 but the children count from 0, so a rating of 3 lights
        // children 0 to 2 and leaves 3 and 4 grey.
        for (int i = 0; i < 5; ++i)
            EXPECT_EQ(stars.getChild(i).gameObject().getComponent<engine::Image>()->sprite,
                      i < c.stored ? dialog.starSp : dialog.starGraySp)
                << "star " << i;
        tap(wp::rateSubmit);
        EXPECT_FALSE(active(wp::rateDialog));
        eng.advance(0.2);
        EXPECT_EQ(read("Users/" + uid() + "/rate"), c.stored);
        EXPECT_EQ(platform::openedUrls().size(), opened + (c.opensStore ? 1 : 0));
        if (c.opensStore) {
            EXPECT_EQ(platform::openedUrls().back(), "market://details?id=com.kestrune.tarvolo");
        }
    }
}

TEST_F(Wallet, TheSavedRatingLightsItsStarsOnTheFirstShowingOnly) {
    Utils_::rating = 5;
    openFromMenu(wp::menuStars);
    auto& dialog = *object(wp::rateDialog).getComponent<RateDialog>();
    EXPECT_EQ(dialog.rateVal, 5);
    tap("Canvas/Wallet/RateDialog/Card/Stars/Star2");
    tap("Canvas/Wallet/RateDialog/Card/CloseButton");
    // Differs from both the first rating and the pressed star, so reading the saved value again
    // would show up as 4 instead of 2.
    Utils_::rating = 4;
    openFromMenu(wp::menuStars);
    EXPECT_EQ(dialog.rateVal, 2) << "later showings keep what the player pressed";
}

TEST_F(Wallet, TheSideMenuSlidesInAndOut) {
    auto& slide = *object("Canvas/SideMenu").getComponent<SlideInMenu>();
    auto& panel = object("Canvas/SideMenu/Panel").transform();
    auto& dimmer = *object("Canvas/SideMenu/Blocker").getComponent<engine::Image>();
    tap("Canvas/Header/MenuButton");
    EXPECT_TRUE(active("Canvas/SideMenu"));
    eng.advance(0.1);
    const float early = panel.anchoredPosition().x;
    EXPECT_GT(early, -420) << "it is on its way";
    EXPECT_LT(early, -60);
    // -240 is the midpoint between -420 and the open position at -60, so the panel has covered
    // over half the way in the first 0.1 seconds.
    EXPECT_GT(early, -240) << "eased out: most of the way is done early";
    EXPECT_GT(dimmer.color.a, 0);
    EXPECT_LT(dimmer.color.a, slide.dimmerAlpha) << "the dimmer fades in with it";
    eng.advance(0.1);
    EXPECT_GT(panel.anchoredPosition().x, early);
    EXPECT_FALSE(slide.isFullyOpen());
    eng.advance(0.2);
    EXPECT_TRUE(slide.isFullyOpen());
    // Compared exactly: the slide has to end on the open position itself and not merely close to
    // it.
    EXPECT_EQ(panel.anchoredPosition().x, -60);
    EXPECT_FLOAT_EQ(dimmer.color.a, slide.dimmerAlpha);
    tap("Canvas/SideMenu/Panel/CloseButton");
    eng.advance(0.1);
    EXPECT_TRUE(active("Canvas/SideMenu")) << "still sliding out";
    EXPECT_LT(panel.anchoredPosition().x, -60);
    // Opened again half-way out: it turns back from where it is.
    slide.setTargetState(true);
    eng.advance(0.35);
    EXPECT_TRUE(slide.isFullyOpen());
    tap("Canvas/SideMenu/Panel/CloseButton");
    eng.advance(0.4);
    EXPECT_FALSE(active("Canvas/SideMenu"));
    // An entry closes the menu and opens its panel.
    openFromMenu(wp::menuSettings);
    EXPECT_FALSE(active("Canvas/SideMenu"));
    EXPECT_TRUE(active(wp::settingsPanel));
}

TEST_F(Wallet, RateUsOpensTheStorePageAThirdOfASecondLater) {
    const auto opened = platform::openedUrls().size();
    tap("Canvas/Header/MenuButton");
    eng.advance(0.4);
    tap(wp::menuRate);
    // 0.25 and then 0.1 seconds bracket the delay: nothing has opened at 0.25, and exactly one
    // page has by 0.35.
    eng.advance(0.25);
    EXPECT_EQ(platform::openedUrls().size(), opened) << "not yet";
    eng.advance(0.1);
    ASSERT_EQ(platform::openedUrls().size(), opened + 1);
    EXPECT_EQ(platform::openedUrls().back(), "market://details?id=com.kestrune.tarvolo");
}

TEST_F(Wallet, TheMainScreenEmptiesTheDownloadCacheWhenItStarts) {
    // SetUp has already entered the main screen once, so the message is in the log before the test
    // does anything.
    EXPECT_TRUE(logged("Successfully cleaned the cache."));
    auto& cache = engine::net::DownloadCache::get();
    ASSERT_TRUE(cache.store("http://127.0.0.1:1/avatar.png", {1, 2, 3}));
    auto reenter = [&] {
        // The log is cleared first, or the message from an earlier entry would satisfy the checks
        // that follow.
        logs.clear();
        eng.scenes().loadScene(1);
        ASSERT_TRUE(waitFor([&] { return inScene(1) && GameController::Instance; }));
        eng.step();
    };
    reenter();
    EXPECT_TRUE(logged("Successfully cleaned the cache.")) << lastLines();
    EXPECT_EQ(cache.fileCount(), 0u);

    // A download still writing into the cache keeps it.
    ASSERT_TRUE(cache.store("http://127.0.0.1:1/avatar.png", {1, 2, 3}));
    // The lease has to stay alive across the reload, so it is held in a local until the test ends.
    auto lease = cache.lease();
    reenter();
    EXPECT_TRUE(logged("Unable to clear cache")) << lastLines();
    EXPECT_FALSE(logged("Successfully cleaned the cache."));
    EXPECT_EQ(cache.fileCount(), 1u);
}

TEST_F(Wallet, SigningOutMarksThePlayerOfflineAndSignsOut) {
    ASSERT_TRUE(Utils_::isGoogleSignin);
    // Taken before signing out, because afterwards there is no current user whose id could be
    // asked for.
    const std::string player = uid();
    tap("Canvas/Header/MenuButton");
    eng.advance(0.4);
    tap(wp::menuSignOut);
    ASSERT_TRUE(waitFor([&] { return inScene(0); }));
    EXPECT_FALSE(sdk::auth::Auth::defaultInstance().currentUser());
    EXPECT_EQ(read("Users/" + player + "/isOnline"), false);
}

TEST_F(Wallet, ALinkThatOpenedTheGameIsLogged) {
    engine::Application::get().receiveLink("https://example.org/l/0123456789abcdef01234567");
    // The link is handled as the engine runs, so a frame has to pass before the log line can be
    // expected.
    eng.step();
    EXPECT_TRUE(logged("Received dynamic link https://example.org/l/0123456789abcdef01234567"));
}

}  // namespace
}  // namespace tarvolo
