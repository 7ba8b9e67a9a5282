// Slot money that adds up: one spin at a time, the bet fixed and charged when a
// spin starts, every window paid once (also when the player leaves or quits),
// checked pot replies, free spins whatever the balance, and the controls that
// wait for the machine.
#include <gtest/gtest.h>

#include <fstream>

#include "app/wheel_controller.h"
#include "engine/media/animator.h"
#include "slot_scene_fixture.h"
#include "slots/features/poker_controller.h"
#include "slots/lobby_manager.h"

namespace tarvolo::slots::testing {
namespace {

// EXPECT_NE puts the path in the failure output but does not end the test, so callers must pass a
// path that exists and holds a Button.
engine::Button& button(const char* path) {
    auto* o = engine::findObject(path);
    EXPECT_NE(o, nullptr) << path;
    return *o->getComponent<engine::Button>();
}

// Runs frames until the machine is in `state` (false after maxSeconds).
bool runUntilState(SlotScene& s, MachineState state, double maxSeconds = 10) {
    return s.eng.advanceUntil([&] { return s.m().state() == state; }, maxSeconds);
}

// Runs count from 1 while the pay table counts from 0: five of a kind reads tylePay[4]. The result
// is a factor, to be multiplied by the bet per line.
int pays(SlotScene& s, int symbol, int run) {
    return s.table().settingPays[size_t(symbol)].tylePay[size_t(run - 1)];
}

TEST(SlotMoney, MaxBetAfterTheReelsStopChangesNeitherTheChargeNorThePay) {
    SlotScene s;
    const int A = s.normal(0), F = s.normal(5);
    // One line at 50,000 also fixes the charge at 50,000, where the default bet costs 450,000.
    s.m().lanes = 1;  // the middle row alone: its pay is A's for five at 50,000
    s.m().SetLine();
    s.m().Spin();
    ASSERT_EQ(s.m().state(), MachineState::Spinning);
    EXPECT_FALSE(button("**/MaxBet").isInteractable()) << "greyed while the reels turn";
    // Evaluating is the gap between the reels stopping and the window being paid, the one moment
    // when the symbols can still be swapped for a known win.
    ASSERT_TRUE(runUntilState(s, MachineState::Evaluating));
    // The window stands; a winning line is placed before it is evaluated.
    s.setMiddleLine({A, A, A, A, A}, F);
    // The click goes through the greyed button, the direct calls go round it, so the machine
    // itself has to refuse a change as well.
    button("**/MaxBet").click();
    s.m().MaxBet();
    s.m().PlusBet();
    s.m().PlusLine();
    EXPECT_EQ(s.m().betIndex, 0);
    EXPECT_EQ(s.m().lanes, 1);
    ASSERT_TRUE(s.runUntilEvaluated(1));
    const double win = pays(s, A, 5) * 50000.0;
    EXPECT_DOUBLE_EQ(s.m().lastWin, win);
    // Charge and pay both use the bet from the start of the spin: 6,000,000 less 50,000 plus the
    // win. A raised bet or line count would shift one of the two.
    EXPECT_DOUBLE_EQ(s.m().money, 6000000 - 50000 + win);
    EXPECT_EQ(booksProblem(s.m()), "");
    s.eng.advance(1.1);
    EXPECT_TRUE(button("**/MaxBet").isInteractable()) << "usable again once input is back";
}

TEST(SlotMoney, EveryControlButSpinIsGreyedWhileASpinIsOpenAndBackAfterwards) {
    SlotScene s;
    const char* controls[] = {"MinusLine", "PlusLine", "MinusBet",       "PlusBet",
                              "MaxBet",    "Back",     "PayTableButton", "Ranking"};
    for (const char* c : controls)
        EXPECT_TRUE(button((std::string("Canvas/MainGame/") + c).c_str()).isInteractable()) << c;
    s.m().Spin();
    // The states are listed in the order the spin passes through them, since each wait goes on
    // from where the last one ended.
    for (MachineState state : {MachineState::Spinning, MachineState::Evaluating}) {
        ASSERT_TRUE(runUntilState(s, state));
        s.eng.step();
        for (const char* c : controls)
            EXPECT_FALSE(button((std::string("Canvas/MainGame/") + c).c_str()).isInteractable())
                << c << " while " << stateName(state);
    }
    // Called directly, because the greyed Ranking button would not let a click through.
    s.m().GetRank();
    s.eng.step();
    ASSERT_NE(s.m().ranking->find("Content"), nullptr);
    EXPECT_FALSE(s.m().ranking->find("Content")->activeInHierarchy())
        << "the board does not hide the reels while they decide";
    ASSERT_TRUE(s.runUntilEvaluated(1, 30));
    // The symbols of this spin are not fixed, so it may end in a bonus window, which holds the
    // machine until its wheel is closed.
    s.closeBonusWheel();
    ASSERT_TRUE(runUntilState(s, MachineState::Idle));
    s.eng.step();
    for (const char* c : controls)
        EXPECT_TRUE(button((std::string("Canvas/MainGame/") + c).c_str()).isInteractable()) << c;
}

TEST(SlotMoney, BackIsRefusedDuringASpinAndLeavingOrQuittingSettlesIt) {
    for (bool quit : {false, true}) {
        SCOPED_TRACE(quit ? "quit" : "scene change");
        SlotScene s;
        s.eng.scenes().registerScene(5, "Lobby", [](engine::Scene& sc) { buildLobbyScene(sc); });
        s.m().Spin();
        // Half a second in, the spin is charged but not yet evaluated, so whatever ends the scene
        // now has to settle it.
        s.eng.advance(0.5);
        button("Canvas/MainGame/Back").click();
        s.m().Back();
        s.eng.step();
        ASSERT_EQ(s.eng.scenes().activeScene()->name(), "Game") << "no escape from a spin";
        EXPECT_DOUBLE_EQ(s.m().money, 6000000 - 450000) << "the bet was charged at the start";
        // The id and the path are copied now, because the machine goes away with its scene in the
        // scene change pass.
        const auto spin = s.m().currentSpin().id;
        std::filesystem::path ledgerFile = s.m().ledger.file();
        if (quit) {
            s.eng.quit();
            EXPECT_TRUE(s.m().currentSpin().settled) << "quitting settles the spin at once";
            EXPECT_EQ(booksProblem(s.m()), "");
        } else {
            s.eng.scenes().loadScene("Lobby");
            s.eng.step();
            ASSERT_EQ(s.eng.scenes().activeScene()->name(), "Lobby");
        }
        // The ledger on the device holds the charge and the pay of that spin, once each.
        SlotLedger ledger;
        // A second ledger reads the file, so the counts below rest on what was saved and not on
        // the machine's memory.
        ledger.open(ledgerFile);
        int charges = 0, wins = 0;
        for (const auto& e : ledger.entries()) {
            if (e.spin != spin) continue;
            charges += e.reason == MoneyReason::Bet;
            // The comparison adds 0 or 1. The entry is counted whatever its amount, so the spin
            // needs exactly one line-win entry even if it won little.
            wins += e.reason == MoneyReason::LineWin;
        }
        EXPECT_EQ(charges, 1);
        EXPECT_EQ(wins, 1);
        EXPECT_EQ(engine::Preferences::get().getString("mm"), std::to_string(ledger.sum()));
    }
}

// A ledger line holds sequence number, reason, amount, balance after it and spin id. Spin 7 has a
// bet but no pay, so opening the scene adds a void entry of 450,000: 5,550,000 becomes 6,000,000
// again.
TEST(SlotMoney, ASpinTheAppDiedInIsVoidedAtTheNextStart) {
    SlotScene s({.prefs = [](engine::Preferences& p) { p.setString("mm", "5550000"); },
                 .files =
                     [](const std::filesystem::path& folder) {
                         std::ofstream(folder / "slot_ledger.txt")
                             << "1 opening 6000000 6000000 0\n2 bet -450000 5550000 7\n";
                     }});
    EXPECT_DOUBLE_EQ(s.m().money, 6000000) << "the bet of the unfinished spin came back";
    ASSERT_FALSE(s.m().ledger.entries().empty());
    EXPECT_EQ(s.m().ledger.entries().back().reason, MoneyReason::Void);
    EXPECT_EQ(booksProblem(s.m()), "");
    s.m().Spin();
    EXPECT_EQ(s.m().currentSpin().id, 8) << "spin ids go on from the ledger's";
}

// The preference still says 6,000,000, while the ledger gives 6,000,000 - 450,000 + 100,000 =
// 5,650,000, and the ledger wins. Spin 1 already has its line-win entry, so nothing is voided.
TEST(SlotMoney, TheStoredBalanceFollowsTheLedgerWhenItsLastSaveWasLost) {
    SlotScene s({.prefs = [](engine::Preferences& p) { p.setString("mm", "6000000"); },
                 .files =
                     [](const std::filesystem::path& folder) {
                         std::ofstream(folder / "slot_ledger.txt")
                             << "1 opening 6000000 6000000 0\n2 bet -450000 5550000 1\n"
                                "3 line-win 100000 5650000 1\n";
                     }});
    EXPECT_DOUBLE_EQ(s.m().money, 5650000);
    EXPECT_EQ(booksProblem(s.m()), "");
}

TEST(SlotMoney, RiskAndCollectDuringAutomaticPlayNeverStartASpinOverAnOpenOne) {
    SlotScene s;
    s.m().ToggleAuto();
    for (int round = 0; round < 6; ++round) {
        ASSERT_TRUE(runUntilState(s, MachineState::Spinning, 30)) << "round " << round;
        // Mid-spin: the risk game stays shut, and COLLECT's continuation starts no spin
        // over the open one (which would then never be paid).
        s.eng.advance(0.4);
        // Gives the risk game a stake, so that the refusal comes from the open spin.
        s.m().lastWin = 1000;
        s.m().OpenRisk();
        EXPECT_FALSE(s.m().inRisk);
        const auto open = s.m().currentSpin().id;
        s.m().CloseBonus(TyleStyle::Wild);  // what COLLECT does
        s.m().AutoSpin();
        // Long enough for a delayed start to show: a second spin would have replaced the current
        // one and changed its id.
        s.eng.advance(1.05);
        EXPECT_EQ(s.m().currentSpin().id, open) << "round " << round;
        ASSERT_TRUE(s.runUntilEvaluated(1, 30));
        s.closeBonusWheel();
        EXPECT_EQ(booksProblem(s.m()), "") << "round " << round;
    }
    // Automatic play may already have opened the next spin, which is then started but not
    // evaluated; that is the one difference allowed.
    EXPECT_EQ(s.m().spinsStarted - s.m().spinsEvaluated, s.m().currentSpin().settled ? 0 : 1);
}

TEST(SlotMoney, AJackpotShowsWhatItPaysAndAWrongRiskGuessTakesBackNoMore) {
    SlotScene s;
    const int W = s.kind(TyleStyle::Wild), F = s.normal(1);
    // The answer is handed in below through ApplyJackpotReply, so the test decides when the claim
    // ends.
    s.m().rankingBaseUrl = "none";  // no service: the claim waits for its answer
    s.m().lanes = 1;
    s.m().SetLine();
    s.setMiddleLine({W, W, W, W, W}, F);
    s.m().FindMatch(0, 2);
    const double spinWin = s.m().lastWin;
    // Lets the pause after a win run out, so the pending claim is what keeps the risk game shut.
    s.eng.advance(1.1);
    s.m().OpenRisk();
    EXPECT_FALSE(s.m().inRisk) << "no risk game while the pot's answer is out";
    s.m().ApplyJackpotReply("1000000", true);
    const double paid = spinWin + 1000000;
    EXPECT_DOUBLE_EQ(s.m().lastWin, paid) << "the win shown is the spin's win plus the pot";
    EXPECT_EQ(booksProblem(s.m()), "");
    // Taken after the pot was paid, so losing the whole stake brings the balance back to where it
    // stood before the win.
    const double before = s.m().money;

    s.m().OpenRisk();
    ASSERT_TRUE(s.m().inRisk);
    auto* poker = engine::findObjectOfType<PokerController>();
    ASSERT_NE(poker, nullptr);
    // The only card is a spade, so the guess loses on every run.
    poker->pokers = {Poker{PokerType::Spade, nullptr}};  // "red" is wrong
    poker->BetPoker("red");
    s.eng.advance(2.1);
    ASSERT_FALSE(s.m().inRisk) << "a wrong guess ends the game";
    const auto& last = s.m().ledger.entries().back();
    ASSERT_EQ(last.reason, MoneyReason::Risk);
    EXPECT_EQ(last.amount, -std::int64_t(paid)) << "it takes back what was paid, no more";
    EXPECT_DOUBLE_EQ(s.m().money, before - paid);
    EXPECT_GE(s.m().money, 0);
    EXPECT_EQ(booksProblem(s.m()), "");
}

// Each reply is applied twice: with true it pays the pot into the balance, with false it only sets
// the jackpot figure. Text that is no number, a negative, an infinite or an oversized value counts
// as 0, and a fraction is cut off, so 12.7 pays 12.
TEST(SlotMoney, JackpotRepliesThatAreNoPotPayNothing) {
    SlotScene s;
    const struct {
        const char* reply;
        double pot;
    } cases[] = {{"NaN", 0},   {"Infinity", 0}, {"-Infinity", 0}, {"-5", 0},
                 {"1e300", 0}, {"abc", 0},      {"12.7", 12},     {"2500", 2500}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reply);
        const double before = s.m().money;
        s.m().ApplyJackpotReply(c.reply, true);
        EXPECT_DOUBLE_EQ(s.m().money, before + c.pot);
        EXPECT_EQ(booksProblem(s.m()), "");
        s.m().ApplyJackpotReply(c.reply, false);
        EXPECT_DOUBLE_EQ(s.m().jackpot, c.pot);
    }
    // Only two replies paid, so the saved text ends at 6,000,000 + 12 + 2,500 = 6,002,512, written
    // as a whole number.
    EXPECT_EQ(engine::Preferences::get().getString("mm"),
              std::to_string(std::int64_t(s.m().money)));
}

// A balance of 10,000 would not cover even one line at 50,000, so these spins can run only if the
// balance is not asked for.
TEST(SlotMoney, FreeSpinsPlayWhateverTheBalance) {
    SlotScene s({.prefs = [](engine::Preferences& p) {
        p.setString("mm", "10000");
        p.setInt("soffer", 1);
    }});
    s.m().totalFreeSpins = 3;
    // One call is enough: the remaining free spins follow by themselves, and the loop just waits
    // for three evaluations.
    s.m().Spin();
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(s.runUntilEvaluated(1, 60)) << "free spin " << i + 1;
    EXPECT_EQ(s.m().totalFreeSpins, 0);
    int freeCharges = 0;
    for (const auto& e : s.m().ledger.entries()) {
        // A free spin is still entered in the ledger, under its own reason, so the books can pair
        // its pay with a start.
        EXPECT_NE(e.reason, MoneyReason::Bet);
        freeCharges += e.reason == MoneyReason::FreeSpin;
    }
    EXPECT_EQ(freeCharges, 3);
    EXPECT_EQ(booksProblem(s.m()), "");
}

TEST(SlotMoney, AutoAndRiskInTheBonusWindowWaitForThePrizeWheel) {
    SlotScene s;
    const int B = s.kind(TyleStyle::Bonus), F = s.normal(1), G = s.normal(2);
    // One bonus symbol stands on each of the first three reels, on a diagonal. The two fillers
    // alternate, so no row has equal neighbours that could add a line win.
    s.setWindow({{B, F, G, F, G}, {G, B, F, G, F}, {F, G, B, F, G}});
    s.m().FindMatch(0, 2);
    ASSERT_EQ(s.m().state(), MachineState::BonusWheel);
    s.eng.advance(1.5);  // inside the window: the bonus symbols show, the wheel not yet
    s.m().lastWin = 1000;
    button("**/Auto").click();
    // The button, StartAuto and ToggleAuto are separate ways into automatic play, and none may
    // switch it on here.
    s.m().StartAuto();
    s.m().ToggleAuto();
    EXPECT_FALSE(s.m().isAuto);
    s.m().OpenRisk();
    EXPECT_FALSE(s.m().inRisk) << "the wheel would turn over the risk panel";
    // Together with the 1.5 s above this passes the end of the bonus display, after which the
    // wheel is open.
    s.eng.advance(2);
    EXPECT_FALSE(s.m().inBonus) << "the bonus display ran to its end";
    ASSERT_NE(engine::findObject("**/CloseWheel"), nullptr) << "the prize wheel opened";
    s.closeBonusWheel();
    EXPECT_EQ(s.m().state(), MachineState::Idle);
    s.eng.step();
    EXPECT_TRUE(s.m().butSpin->getComponent<engine::Button>()->isInteractable());
}

TEST(SlotMoney, TheSlotWheelPaysItsPrizeIntoTheSlotBalanceAndSaysSo) {
    // The scene opens with the prize wheel; the fixture closes it, so open it again.
    SlotScene s;
    ASSERT_NE(WheelController::Instance.get(), nullptr);
    WheelController::Instance->OpenWheel();
    s.eng.step();
    const double before = s.m().money;
    button("**/SpinWheel").click();
    s.eng.advance(0.5);
    EXPECT_FALSE(button("**/CloseWheel").isInteractable()) << "no closing while it turns";
    s.eng.advance(5.0);
    const int index = WheelController::Instance->lastIndex();
    // The index is checked before it is used to look up the prize below, since a negative one
    // would read outside the list.
    ASSERT_GE(index, 0);
    // Where the wheel stops is left to chance, so the expected prize is read from the wheel's own
    // list.
    const auto prize = WheelController::Instance->wheelRewards[size_t(index)].Reward;
    EXPECT_DOUBLE_EQ(s.m().money, before + double(prize));
    EXPECT_EQ(s.m().ledger.entries().back().reason, MoneyReason::WheelPrize);
    EXPECT_EQ(s.m().ledger.entries().back().amount, prize);
    EXPECT_EQ(engine::findObject("**/Prize")->getComponent<engine::Text>()->text,
              "+" + engine::Culture::current().format(double(prize), "#,##0") +
                  " coins added to your slot balance");
    // The balance itself is already right; only the label lags behind while it counts up.
    s.eng.advance(4.1);  // the balance counts up to the new figure
    EXPECT_EQ(s.m().moneyLabel->text, engine::Culture::current().format(s.m().money, "#,##0"));
    EXPECT_EQ(booksProblem(s.m()), "");
}

}  // namespace
}  // namespace tarvolo::slots::testing
