// A started free-spin series survives leaving the game and quitting: it is stored
// after every spin that changes it and plays on, at its own bet, at the next start.
#include <gtest/gtest.h>

#include "slot_scene_fixture.h"
#include "slots/lobby_manager.h"

namespace tarvolo::slots::testing {
namespace {

// The text starts with the spins left, the bet index and the lines, as in "10 2 5 ". Each game has
// its own key, and "" means that no series is kept.
std::string storedSeries(const std::string& game = "Game") {
    return engine::Preferences::get().getString("freeSpinSeries" + game, "");
}

// Counts entries, not coins, so a free spin booked with amount 0 still counts.
int charges(const SlotMachine& m, MoneyReason reason) {
    int n = 0;
    for (const auto& e : m.ledger.entries()) n += e.reason == reason;
    return n;
}

TEST(SlotSeries, ASeriesStartedBeforeAQuitPlaysOnAtItsBetAtTheNextStart) {
    // Declared outside the block because the first scene and its profile folder are gone before
    // the second start. Only this text is carried over.
    std::string kept;
    {
        SlotScene s;
        const int S = s.kind(TyleStyle::Scatter), F = s.normal(1), G = s.normal(2);
        // The bet and the lines are set before the scatters are evaluated, since the series stores
        // those it started with.
        s.m().betIndex = 2;
        s.m().lanes = 5;
        s.m().SetLine();
        // One scatter on each of the first three reels, on a rising diagonal. Three are enough to
        // start a series of 10.
        s.setWindow({{S, F, G, F, G}, {G, S, F, G, F}, {F, G, S, F, G}});
        s.m().FindMatch(0, 2);
        ASSERT_EQ(s.m().totalFreeSpins, 10);
        // rfind with position 0 tests the start of the text only, so the fields after the lines
        // are left open.
        EXPECT_EQ(storedSeries().rfind("10 2 5 ", 0), 0u) << storedSeries();
        ASSERT_TRUE(s.runUntilEvaluated(2, 60));
        EXPECT_EQ(s.m().totalFreeSpins, 8);
        EXPECT_EQ(storedSeries().rfind("8 2 5 ", 0), 0u) << storedSeries();
        // The third free spin is under way when the player quits: it is settled at once.
        ASSERT_TRUE(
            s.eng.advanceUntil([&] { return s.m().state() == MachineState::Spinning; }, 30));
        s.eng.quit();
        EXPECT_EQ(s.m().totalFreeSpins, 7);
        kept = storedSeries();
        EXPECT_EQ(kept.rfind("7 2 5 ", 0), 0u) << kept;
        EXPECT_EQ(booksProblem(s.m()), "");
    }
    // The next start (the same device's stored preferences).
    SlotScene s(
        {.prefs = [&](engine::Preferences& p) { p.setString("freeSpinSeriesGame", kept); }});
    EXPECT_EQ(s.m().totalFreeSpins, 7);
    EXPECT_EQ(s.m().betIndex, 2);
    EXPECT_EQ(s.m().lanes, 5);
    EXPECT_FALSE(s.m().allows(SlotControl::Bet)) << "the series' bet stays";
    const double before = s.m().money;
    const long long target = s.m().spinsEvaluated + 7;
    // Each pass ends at the target or at an open prize wheel, which would hold the series until it
    // is closed. The limit of 20 passes ends the loop if the machine stalls.
    for (int guard = 0; s.m().spinsEvaluated < target && guard < 20; ++guard) {
        s.eng.advanceUntil(
            [&] {
                return s.m().spinsEvaluated >= target || s.m().state() == MachineState::BonusWheel;
            },
            60);
        s.closeBonusWheel();
    }
    ASSERT_EQ(s.m().spinsEvaluated, target) << "the series plays on by itself";
    s.eng.advance(8);
    EXPECT_EQ(s.m().totalFreeSpins, 0);
    EXPECT_EQ(charges(s.m(), MoneyReason::Bet), 0) << "free spins cost nothing";
    // 7, not 10: the second start has a fresh ledger, without the three spins played before the
    // quit.
    EXPECT_EQ(charges(s.m(), MoneyReason::FreeSpin), 7);
    EXPECT_GE(s.m().money, before);
    EXPECT_EQ(storedSeries(), "") << "a finished series is no longer kept";
    EXPECT_EQ(booksProblem(s.m()), "");
}

TEST(SlotSeries, LeavingForAnotherGameKeepsTheSeriesForItsOwnGame) {
    SlotScene s;
    // The fixture registers only the game's own scene here, so the lobby must be added before it
    // can be loaded.
    s.eng.scenes().registerScene(5, "Lobby", [](engine::Scene& sc) { buildLobbyScene(sc); });
    s.m().totalFreeSpins = 4;
    s.m().Spin();
    ASSERT_TRUE(s.eng.advanceUntil([&] { return s.m().state() == MachineState::Spinning; }, 5));
    s.eng.scenes().loadScene("Lobby");
    s.eng.step();
    ASSERT_EQ(s.eng.scenes().activeScene()->name(), "Lobby");
    // The running spin has already been taken off the 4, so 3 are stored although it never stopped
    // on the reels. The space in "3 " keeps a number such as 30 from matching.
    EXPECT_EQ(storedSeries().rfind("3 ", 0), 0u) << storedSeries();
    EXPECT_EQ(storedSeries("Game2"), "");
}

TEST(SlotSeries, ADamagedStoredSeriesIsDroppedNotPlayed) {
    // Apart from "x", each text departs from the form "5 0 9 0 -1" in one place: a field out of
    // range or an extra word at the end. One bad field drops the whole series; nothing is clamped
    // or played in part.
    for (const char* bad : {"x", "5 99 9 0 -1", "5 0 0 0 -1", "-3 0 9 0 -1", "5 0 9 0 400",
                            "5 0 9 -7 -1", "5 0 9 0 -1 extra"}) {
        SCOPED_TRACE(bad);
        SlotScene s(
            {.prefs = [&](engine::Preferences& p) { p.setString("freeSpinSeriesGame", bad); }});
        EXPECT_EQ(s.m().totalFreeSpins, 0);
        // The bad text is also removed from the preferences, so it is not met again at the next
        // start.
        EXPECT_EQ(storedSeries(), "");
        EXPECT_EQ(s.m().state(), MachineState::Idle);
    }
}

}  // namespace
}  // namespace tarvolo::slots::testing
