// Bets, lines, the balance and automatic play on a real slot scene.
#include <gtest/gtest.h>

#include "engine/media/animator.h"
#include "engine/ui/ui.h"
#include "engine/ui/ui_input.h"
#include "slot_scene_fixture.h"

namespace tarvolo::slots::testing {
namespace {

std::string label(const engine::Ref<engine::Text>& t) { return t ? t->text : "<none>"; }

TEST(SlotBets, FirstStartShowsSixMillionWithNineLinesAtFiftyThousand) {
    SlotScene s;
    EXPECT_DOUBLE_EQ(s.m().money, 6000000);
    EXPECT_EQ(label(s.m().moneyLabel), "6,000,000");
    EXPECT_EQ(label(s.m().lineLabel), "9");
    EXPECT_EQ(label(s.m().lineBetLabel), "50,000");
    EXPECT_EQ(label(s.m().betLabel), "450,000");
    EXPECT_EQ(engine::Preferences::get().getString("mm"), "6000000");
}

TEST(SlotBets, LinesAndBetsWrapAsThePlayerStepsThem) {
    struct Case {
        const char* what;
        int lanesBefore, betIndexBefore;
        double money;
        void (SlotMachine::*op)();
        int lanesAfter, betIndexAfter;
    };
    const Case cases[] = {
        {"PlusBet from the top step wraps to 50,000", 9, 10, 1e12, &SlotMachine::PlusBet, 9, 0},
        {"MinusBet from 50,000 wraps to the top step", 9, 0, 1e12, &SlotMachine::MinusBet, 9, 10},
        {"PlusBet below the current total bet resets to 50,000", 9, 3, 1000000,
         &SlotMachine::PlusBet, 9, 0},
        {"MinusLine from 2 lines gives 9", 2, 0, 1e12, &SlotMachine::MinusLine, 9, 0},
        {"MinusLine from 3 lines gives 2", 3, 0, 1e12, &SlotMachine::MinusLine, 2, 0},
        {"PlusLine from 9 lines gives 1", 9, 0, 1e12, &SlotMachine::PlusLine, 1, 0},
    };
    SlotScene s;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Set as a plain field, because SetMoney would also store the balance in the preferences.
        s.m().money = c.money;
        s.m().lanes = c.lanesBefore;
        s.m().betIndex = c.betIndexBefore;
        // Lanes and betIndex were written directly, so SetLine runs before the operation to bring
        // the machine in line with them.
        s.m().SetLine();
        (s.m().*c.op)();
        EXPECT_EQ(s.m().lanes, c.lanesAfter);
        EXPECT_EQ(s.m().betIndex, c.betIndexAfter);
        EXPECT_DOUBLE_EQ(s.m().bet, double(PayData::betline[c.betIndexAfter]));
        EXPECT_DOUBLE_EQ(s.m().totalBet, s.m().bet * c.lanesAfter);
    }
}

TEST(SlotBets, BetAndLineButtonsDoNothingWhileFreeSpinsAreLeft) {
    SlotScene s;
    s.m().totalFreeSpins = 3;
    for (auto op : {&SlotMachine::PlusBet, &SlotMachine::MinusBet, &SlotMachine::PlusLine,
                    &SlotMachine::MinusLine})
        (s.m().*op)();
    EXPECT_EQ(s.m().lanes, 9);
    EXPECT_EQ(s.m().betIndex, 0);
}

TEST(SlotBets, ShortBalanceLowersTheBetThenTheLinesBeforeSpinning) {
    SlotScene s;
    // Nine lines at 50,000 cost 450,000, more than the balance. The bet is already on its lowest
    // step, so here the lines must give way: 100,000 / 50,000 leaves 2.
    s.m().SetMoney(100000);
    s.m().Spin();
    EXPECT_EQ(s.m().betIndex, 0);
    EXPECT_EQ(s.m().lanes, 2);
    EXPECT_DOUBLE_EQ(s.m().totalBet, 100000);
    EXPECT_FALSE(s.m().isInput) << "the reels turn";
    ASSERT_TRUE(s.runUntilEvaluated(1));
}

TEST(SlotBets, BalanceBelowTheLowestLineBetStartsNoSpin) {
    SlotScene s;
    // One coin short of a single line at 50,000, so no reduction of bet or lines can make the spin
    // affordable.
    s.m().SetMoney(49999);
    s.m().Spin();
    EXPECT_TRUE(s.m().isInput);
    EXPECT_EQ(s.m().spinsStarted, 0);
}

TEST(SlotBets, EveryBalanceAtOrBelowFiftyThousandOpensTheOfferWhileNotDeclined) {
    SlotScene s;
    auto* offer = s.m().specialOffer->getComponent<engine::Animator>();
    // Counts the whole history of fired triggers, so the numbers below are running totals: 50,001
    // adds none, 50,000 and 20,000 add one each.
    auto opens = [&] { return std::count(offer->fired().begin(), offer->fired().end(), "Open"); };
    s.m().SetMoney(50001);
    EXPECT_EQ(opens(), 0);
    s.m().SetMoney(50000);
    s.m().SetMoney(20000);
    EXPECT_EQ(opens(), 2);
    // With "soffer" set to 1 the next low balance leaves the total at 2.
    engine::Preferences::get().setInt("soffer", 1);
    s.m().SetMoney(10000);
    EXPECT_EQ(opens(), 2);
}

TEST(SlotBets, SpinChargesTheBetWhenItStartsAndStoresTheBalanceAndCount) {
    SlotScene s;
    s.m().Spin();
    EXPECT_DOUBLE_EQ(s.m().money, 6000000 - 450000) << "the bet is charged as the reels start";
    EXPECT_EQ(engine::Preferences::get().getString("mm"), "5550000");
    ASSERT_TRUE(s.runUntilEvaluated(1));
    // The win is taken from lastWin rather than written as a number, so the check does not depend
    // on which symbols the reels stop at.
    EXPECT_DOUBLE_EQ(s.m().money, 6000000 - 450000 + s.m().lastWin);
    EXPECT_EQ(engine::Preferences::get().getInt("totalSpin"), 1);
    s.eng.advance(4);  // the count-up finishes
    EXPECT_EQ(engine::Preferences::get().getString("mm"),
              engine::Culture::current().toText(s.m().money));
}

TEST(SlotBets, TheStoredBalanceReadsBackTheSameWhateverTheCulture) {
    // Written under en-US, read under de-DE (where "." groups digits), and back.
    engine::ScopedCulture german("de-DE");
    SceneOptions options;
    // The balance is put in place through the scene options so that it is there when the machine
    // first reads it. With "." as a group separator the text would read as 12,345,675; the
    // expected 1,234,567 is the value with its half coin dropped.
    options.prefs = [](engine::Preferences& p) { p.setString("mm", "1234567.5"); };
    SlotScene s(options);
    EXPECT_DOUBLE_EQ(s.m().money, 1234567) << "read back, as whole coins";
    s.m().SetMoney(2500.25);
    // Dropping the fraction belongs to reading only: the stored text keeps .25, and keeps the
    // point where German notation would use a comma.
    EXPECT_EQ(engine::Preferences::get().getString("mm"), "2500.25");
}

TEST(SlotBets, HoldingTheSpinButtonTwoSecondsStartsAutomaticPlay) {
    // The two holds lie on either side of the two-second limit, and a new scene for each keeps the
    // first from influencing the second.
    for (double hold : {1.9, 2.1}) {
        SCOPED_TRACE(hold);
        SlotScene s;
        auto& input = s.eng.service<engine::UiInput>();
        engine::GameObject& spin = *s.m().butSpin;
        ASSERT_TRUE(input.press(spin));
        // The hold is measured in engine time, so the clock has to advance between press and
        // release.
        s.eng.advance(hold);
        input.release(spin);
        bool autoOn = hold >= 2;
        EXPECT_EQ(s.m().isAuto, autoOn);
        EXPECT_EQ(s.m().butAutoSpin->activeSelf(), autoOn);
        EXPECT_EQ(s.m().spinsStarted, 1)
            << "a short press is a tap; a long one starts automatic play";
        if (autoOn) {
            // No further press is made, so reaching three evaluations shows that automatic play
            // starts the later spins.
            ASSERT_TRUE(s.runUntilEvaluated(3, 90));
            EXPECT_GE(s.m().spinsStarted, 3);
        }
    }
}

TEST(SlotBets, FreeSpinsPlayThemselvesUseNoBetAndTheLastShowsTheSeriesTotal) {
    SlotScene s;
    s.m().totalFreeSpins = 3;
    double before = s.m().money;
    // Adds up lastWin after each free spin, because the machine overwrites it with the next
    // result; the sum is later compared with the balance and the big-win label.
    double won = 0;
    s.m().Spin();  // one tap; automatic play is off
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(s.runUntilEvaluated(1, 60)) << "free spin " << i + 1 << " starts by itself";
        won += s.m().lastWin;
    }
    EXPECT_FALSE(s.m().isAuto);
    EXPECT_EQ(s.m().totalFreeSpins, 0);
    // Has to be checked before the clock moves on: the flag is set with the last evaluation and
    // cleared, together with totalFeeWin, by the end of the count-up.
    EXPECT_TRUE(s.m().showTotalWin);
    EXPECT_DOUBLE_EQ(s.m().money, before + won) << "no bet was charged";
    s.eng.advance(1 + 1 + 4 + 0.1);  // the counter starts 1 s after evaluation, then counts 1 + 4 s
    EXPECT_EQ(label(s.m().bigWinLabel), engine::Culture::current().format(won, "#,##0"));
    EXPECT_FALSE(s.m().showTotalWin);
    EXPECT_DOUBLE_EQ(s.m().totalFeeWin, 0);
    long long started = s.m().spinsStarted;
    s.eng.advance(10);
    EXPECT_EQ(s.m().spinsStarted, started) << "play stops with the series";
}

}  // namespace
}  // namespace tarvolo::slots::testing
