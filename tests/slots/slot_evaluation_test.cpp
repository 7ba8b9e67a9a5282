// Win evaluation of settled windows: line runs with wilds and scatters, the
// random-symbol mode, scatter pays and free spins, five wilds, the bonus.
#include <gtest/gtest.h>

#include "app/wheel_controller.h"
#include "engine/media/animator.h"
#include "fx/gif_image.h"
#include "slot_scene_fixture.h"

namespace tarvolo::slots::testing {
namespace {

// A window without line wins: every reel shows its own Normal symbol.
std::vector<std::vector<int>> quietWindow(SlotScene& s) {
    // The same row is used three times, so each reel repeats one symbol while a line across the
    // reels meets five different ones and no run can form.
    std::vector<int> row;
    for (int c = 0; c < 5; ++c) row.push_back(s.normal(c));
    return {row, row, row};
}

TEST(SlotEvaluation, LineRunsFollowWildsAndEndAtScatters) {
    SlotScene s;
    const int A = s.normal(0), B = s.normal(1), F = s.normal(5);
    const int W = s.kind(TyleStyle::Wild), S = s.kind(TyleStyle::Scatter);
    struct Case {
        const char* what;
        std::vector<int> line;
        int symbol, run;  // symbol -1: no win
    };
    // A run starts at the first reel, and leading wilds take on the first ordinary symbol after
    // them: W, W, A, A, B is A for four. A scatter ends the run, so in A, W, A, S, A the last A no
    // longer counts. Five wilds have no other symbol to take on and count as the wild itself.
    const Case cases[] = {
        {"wild, wild, A, A, B pays A for four", {W, W, A, A, B}, A, 4},
        {"wild, scatter ... pays nothing", {W, S, A, A, A}, -1, 0},
        {"A, wild, A, scatter, A pays A for three", {A, W, A, S, A}, A, 3},
        {"five wilds pay the wild", {W, W, W, W, W}, W, 5},
        {"B, B, A ... pays nothing below the shortest run", {B, B, A, F, F}, -1, 0},
    };
    // With one line in play a win can only be entry 0 of bingoList, which is the middle row that
    // setMiddleLine fills.
    s.m().lanes = 1;
    s.m().SetLine();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        s.setMiddleLine(c.line, F);
        // False selects left-to-right runs; the random-symbol test sets it to true to count a
        // symbol wherever it stands.
        s.m().keepCheck = false;
        s.m().FindMatch(0, 2);
        if (c.symbol < 0) {
            EXPECT_TRUE(s.m().bingoList.empty());
            continue;
        }
        ASSERT_EQ(s.m().bingoList.size(), 1u);
        EXPECT_EQ(s.m().bingoList[0], 0);
        EXPECT_EQ(s.m().typeList[0], c.symbol);
        EXPECT_EQ(s.m().countList[0], c.run);
        // (A five-wild line also shows the jackpot exchange's win.)
        if (c.symbol != W) {
            // A line win uses the bet per line, not the total bet, and tylePay starts at a run of
            // one: a run of four reads entry 3.
            EXPECT_DOUBLE_EQ(s.m().lastWin,
                             s.table().settingPays[c.symbol].tylePay[c.run - 1] * s.m().bet);
        }
    }
}

TEST(SlotEvaluation, RandomSymbolModeCountsTheSymbolAndWildsAnywhereOnTheLine) {
    SlotScene s;
    const int A = s.normal(0), B = s.normal(1), C = s.normal(2), W = s.kind(TyleStyle::Wild);
    struct Case {
        std::vector<int> line;
        int count;
    };
    // Neither adjacency nor the first reel matters here: B, A, W, C, A counts two A and one wild,
    // making 3. A lone A, as in the last case, produces no entry.
    const Case cases[] = {
        {{A, B, A, C, A}, 3}, {{B, A, W, C, A}, 3}, {{A, A, A, A, A}, 5}, {{B, C, A, B, C}, 0}};
    s.m().lanes = 1;
    s.m().SetLine();
    // The symbol to count must be chosen before FindMatch runs, as the line alone does not tell
    // which one it is.
    s.m().indexRandom = A;
    for (const auto& c : cases) {
        s.setMiddleLine(c.line, B);
        s.m().keepCheck = true;
        s.m().FindMatch(0, 2);
        if (c.count == 0) {
            EXPECT_TRUE(s.m().countList.empty());
            continue;
        }
        ASSERT_EQ(s.m().countList.size(), 1u);
        EXPECT_EQ(s.m().typeList[0], A);
        EXPECT_EQ(s.m().countList[0], c.count);
    }
}

TEST(SlotEvaluation, TwoScattersPayTwiceTheTotalBetAndThreeAwardTenFreeSpins) {
    SlotScene s;
    const int S = s.kind(TyleStyle::Scatter);
    std::vector<std::vector<int>> rows = quietWindow(s);
    // The scatters stand on different rows and on reels that are not neighbours, so no line can
    // account for the pay.
    rows[0][0] = S;
    rows[2][3] = S;
    s.setWindow(rows);
    double before = s.m().money;
    s.m().FindMatch(0, 2);
    EXPECT_DOUBLE_EQ(s.m().lastWin, 2 * s.m().totalBet);
    // FindMatch is called here without Spin and the bet still leaves the balance. At the starting
    // 450,000 the change is -450,000 + 900,000, a gain of one total bet.
    EXPECT_DOUBLE_EQ(s.m().money, before - s.m().totalBet + 2 * s.m().totalBet);

    // The two earlier scatters are still in rows, so this makes three. The award is then free
    // spins in place of money: lastWin stays 0 and only the bet is taken.
    rows[1][4] = S;
    s.setWindow(rows);
    // Read again because the first evaluation has already changed the balance.
    before = s.m().money;
    s.m().FindMatch(0, 2);
    EXPECT_EQ(s.m().totalFreeSpins, 10);
    EXPECT_DOUBLE_EQ(s.m().lastWin, 0);
    EXPECT_DOUBLE_EQ(s.m().money, before - s.m().totalBet);
    EXPECT_EQ(s.m().freeSpinsLabel->text, "10");
}

TEST(SlotEvaluation, ANoWinSpinContinuesAutoPlayAtOnceAndALineWinAfterSixSeconds) {
    SlotScene s;
    const int A = s.normal(0), F = s.normal(1), G = s.normal(2);
    s.m().isAuto = true;
    s.setWindow(quietWindow(s));
    s.m().FindMatch(0, 2);
    // Read after the evaluation, so the difference counts only spins that automatic play starts
    // later.
    long long started = s.m().spinsStarted;
    s.eng.advance(1.05);  // AutoSpin's own 1 s wait
    EXPECT_EQ(s.m().spinsStarted, started + 1);
    // Lets the automatic spin finish before the window is replaced and evaluated by hand.
    ASSERT_TRUE(s.runUntilEvaluated(1));

    s.m().lanes = 1;
    s.m().SetLine();
    s.setMiddleLine({A, A, A, F, G}, G);
    s.m().FindMatch(0, 2);
    started = s.m().spinsStarted;
    // Six seconds of showing the line plus AutoSpin's one-second wait make 7: nothing may start by
    // 6.9, and one spin must have started by 7.1.
    s.eng.advance(6.9);
    EXPECT_EQ(s.m().spinsStarted, started) << "the winning line is shown first";
    s.eng.advance(0.2);
    EXPECT_EQ(s.m().spinsStarted, started + 1);
}

TEST(SlotEvaluation, RandomSymbolReelsFillUpAndScattersOutsideThemAwardTheSeriesOnce) {
    SlotScene s;
    // A random symbol that already pays for two needs only two reels to expand.
    int R = -1;
    // GetColumn gives the number of reels a symbol needs before it expands. If several Normal
    // symbols need two, the last one found is used.
    for (int i = 0; i < int(s.table().settingPays.size()); ++i)
        if (s.table().settingPays[i].tyleStyle == TyleStyle::Normal && s.m().GetColumn(i) == 2)
            R = i;
    ASSERT_GE(R, 0);
    const int S = s.kind(TyleStyle::Scatter);
    auto rows = quietWindow(s);
    ASSERT_GT(R, s.normal(4)) << "the quiet window does not show it";
    // The random symbol is on reels 0 and 1 only and the three scatters are on reels 2 to 4, so
    // filling the first two reels cannot cover a scatter.
    rows[1][0] = R;
    rows[2][1] = R;
    rows[0][2] = rows[1][3] = rows[2][4] = S;
    s.setWindow(rows);
    s.m().indexRandom = R;
    s.m().totalFreeSpins = 3;
    std::vector<Tile*> tiles;
    // Tiles are collected reel by reel, top to bottom. windowTile takes the reel first, whereas
    // rows is indexed by row first.
    for (int c = 0; c < 5; ++c)
        for (int r = 0; r < 3; ++r) tiles.push_back(s.m().windowTile(c, r));
    long long evaluated = s.m().spinsEvaluated;
    // Only the expansion is called; the wait below shows that it leads to exactly one evaluation
    // without a call to FindMatch.
    s.m().ChangeColumn(tiles);
    ASSERT_TRUE(s.runUntilEvaluated(1, 20));
    EXPECT_EQ(s.m().spinsEvaluated, evaluated + 1);
    for (int c = 0; c < 2; ++c)
        for (int r = 0; r < 3; ++r)
            EXPECT_EQ(s.m().windowTile(c, r)->GetTileType(), R) << "reel " << c << " filled up";
    EXPECT_EQ(s.m().windowTile(2, 0)->GetTileType(), S) << "reels without the symbol stay";
    EXPECT_TRUE(s.m().keepCheck);
    EXPECT_EQ(s.m().totalFreeSpins, 3 + 10 - 1)
        << "ten in the expansion, one used, none again in the evaluation";
    EXPECT_FALSE(s.m().bingoList.empty());
}

TEST(SlotEvaluation, FiveWildsOnALineMakeAJackpotSpin) {
    SlotScene s;
    const int W = s.kind(TyleStyle::Wild), F = s.normal(1);
    s.m().lanes = 1;
    s.m().SetLine();
    s.setMiddleLine({W, W, W, W, W}, F);
    s.m().FindMatch(0, 2);
    EXPECT_TRUE(s.m().fxImage->activeSelf()) << "the jackpot caption plays";
    auto* caption = s.m().fxImage->getComponent<fx::GifImage>();
    ASSERT_NE(caption, nullptr);
    // All five pathTextWin-style captions would leave fxImage active, so the path is what tells
    // the jackpot caption apart.
    EXPECT_EQ(caption->gifPath, s.m().pathTextWin[4]);
}

TEST(SlotEvaluation, ThreeBonusSymbolsStopAutoPlayAndOpenTheWheelThreeSecondsLater) {
    SlotScene s;
    const int Bo = s.kind(TyleStyle::Bonus);
    s.m().isAuto = true;
    auto rows = quietWindow(s);
    // One bonus symbol each on reels 0, 2 and 4, all on different rows, so the bonus does not
    // depend on a line.
    rows[0][0] = rows[1][2] = rows[2][4] = Bo;
    s.setWindow(rows);
    auto* main = s.m().mainGame->getComponent<engine::Animator>();
    // Counts the "Hide" triggers fired so far, as wheelShows does for "Show". The wheel has
    // already opened once with the scene, so the bonus must raise its count from 1 to 2.
    auto hides = [&] { return std::count(main->fired().begin(), main->fired().end(), "Hide"); };
    auto* wheel = WheelController::Instance.get();
    ASSERT_NE(wheel, nullptr);
    auto wheelShows = [&] {
        return std::count(wheel->animator->fired().begin(), wheel->animator->fired().end(), "Show");
    };
    EXPECT_EQ(wheelShows(), 1) << "the wheel opened with the scene";
    s.m().FindMatch(0, 2);
    long long started = s.m().spinsStarted;
    // The checks at 2.95 and 3.05 seconds enclose the three-second delay, and inBonus holds until
    // the wheel takes over.
    s.eng.advance(2.95);
    EXPECT_EQ(hides(), 0);
    EXPECT_TRUE(s.m().inBonus);
    s.eng.advance(0.1);
    EXPECT_EQ(hides(), 1) << "the main game gives way to the prize wheel";
    EXPECT_EQ(wheelShows(), 2);
    EXPECT_FALSE(s.m().inBonus);
    // Ten seconds is longer than the 7 that automatic play needs to go on after a line win, so a
    // spin still pending would have started by now.
    s.eng.advance(10);
    EXPECT_EQ(s.m().spinsStarted, started) << "automatic play does not continue";
}

}  // namespace
}  // namespace tarvolo::slots::testing
