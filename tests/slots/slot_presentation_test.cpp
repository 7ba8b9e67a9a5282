// Win presentation: the lines shown, their sounds, the booster countdown, the
// free-spin card, and the jackpot label.
#include <gtest/gtest.h>

#include "engine/media/animator.h"
#include "engine/media/audio.h"
#include "engine/ui/ui.h"
#include "slot_scene_fixture.h"
#include "slots/highlight_line.h"

namespace tarvolo::slots::testing {
namespace {

// Counts over the whole play history of this engine, not since the last check, so a test gives its
// clip a name of its own ("long", "wild") to keep other sounds out of the count.
int plays(engine::Engine& eng, const std::string& clip) {
    const auto& h = eng.service<engine::AudioMixer>().history();
    return int(std::count_if(h.begin(), h.end(), [&](const auto& p) { return p.clip == clip; }));
}

// The samples are all zero; only their number matters. It is the seconds times the clip's own
// sample rate, so the machine sees a clip of the wanted length without any sound file.
engine::AudioClipPtr clipOf(double seconds, const std::string& name) {
    auto c = std::make_shared<engine::AudioClip>();
    c->name = name;
    c->samples.assign(size_t(seconds * c->sampleRate), 0.f);
    return c;
}

TEST(SlotPresentation, SingleLinesCycleAndLongWinSoundsPlayOnlyOnTheFirstLine) {
    SlotScene s;
    SlotMachine& m = s.m();
    m.isHighlight = true;
    // The three lists are read side by side: entry i is a winning pay line, its symbol and the
    // length of its run. They must stay equally long.
    m.bingoList = {0, 3, 5};
    // The first and third wins share the symbol with the 3 s clip, the second has the 1 s clip.
    // Four calls walk entries 0, 1, 2 and 0 again, which gives the long clip one entry that must
    // stay silent.
    m.typeList = {s.normal(0), s.normal(1), s.normal(0)};
    m.countList = {3, 3, 4};
    s.table().settingPays[s.normal(0)].soundCash = clipOf(3, "long");
    s.table().settingPays[s.normal(1)].soundCash = clipOf(1, "short");
    std::vector<glm::vec3> firstPath;
    for (int call = 0; call < 4; ++call) {
        m.DisplayHighlight(0, 2, true);
        if (call == 0) firstPath = m.highlightLine->path;
    }
    EXPECT_EQ(m.highlightLine->path, firstPath) << "the fourth call shows the first line again";
    EXPECT_EQ(plays(s.eng, "long"), 2)
        << "calls 1 and 4 start a cycle; call 3 is the long clip's later line";
    EXPECT_EQ(plays(s.eng, "short"), 1);
}

TEST(SlotPresentation, AllLinesDrawTogetherAndTheWildSoundsOncePerSpin) {
    SlotScene s;
    SlotMachine& m = s.m();
    const int W = s.kind(TyleStyle::Wild), A = s.normal(0), F = s.normal(4);
    s.table().settingPays[W].soundCash = clipOf(0.5, "wild");
    s.setWindow({{A, A, A, F, F}, {W, W, A, F, F}, {A, A, A, F, F}});
    m.isHighlight = true;
    m.bingoList = {0, 1, 2};
    m.typeList = {A, A, A};
    m.countList = {3, 3, 3};
    m.wasHearWild = false;
    // Three calls with three winning lines must still leave three drawn lines, not nine, and one
    // wild sound, since the flag cleared above is spent by the first play.
    for (int i = 0; i < 3; ++i) m.DisplayHighlight(0, 2, false);
    EXPECT_EQ(m.hightlines.size(), 3u);
    EXPECT_EQ(plays(s.eng, "wild"), 1);
    EXPECT_TRUE(m.windowTile(0, 1)->choideRenderer->activeSelf()) << "the run's tiles show chosen";
    m.ClearHighlight(false);
    s.eng.step();
    EXPECT_TRUE(m.hightlines.empty());
    EXPECT_FALSE(m.isHighlight);
}

TEST(SlotPresentation, ATileShownTwiceStaysChosenUntilFiveSecondsAfterTheSecondCall) {
    SlotScene s;
    Tile* t = s.m().windowTile(2, 1);
    int shown = t->GetTileType();
    t->SetTileType(-1);
    EXPECT_EQ(t->GetTileType(), shown) << "a negative id changes nothing";
    // The first call alone would end at 5 s. The second comes at 2 s and moves the end to 7 s, so
    // the checks at 6.9 s and 7.1 s fail if the first timer still switches the tile back.
    t->ShowChoice(5);
    s.eng.advance(2);
    t->ShowChoice(5);
    s.eng.advance(4.9);
    EXPECT_TRUE(t->choideRenderer->activeSelf());
    s.eng.advance(0.2);
    EXPECT_FALSE(t->choideRenderer->activeSelf());
    EXPECT_TRUE(t->shapeRenderer->gameObject().activeSelf());
}

TEST(SlotPresentation, TheBoosterCountsDownFromOneFiftyEightToZeroAndCloses) {
    SlotScene s;
    SlotMachine& m = s.m();
    engine::GameObject* display = nullptr;
    // The booster's display is found by its kind, not by position, so the order of settingBonus
    // may change.
    for (const auto& b : s.table().settingBonus)
        if (b.tyleStyle == TyleStyle::Other) display = b.bonusObj.get();
    ASSERT_NE(display, nullptr);
    m.PrepareBooster(display->transform(), 0, 0);
    m.FXBooster(display->transform());
    auto* text = display->child(1).getComponentInChildren<engine::Text>(true);
    auto* counter = display->child(1).getComponent<engine::Animator>();
    ASSERT_TRUE(text && counter);
    // The counter is set as soon as FXBooster returns, before any engine time has passed.
    EXPECT_FLOAT_EQ(m.timeCounter, 120);
    // The label reaches 1:58 (118 s) about 3 s after the start and then loses one second per
    // second, so it reads 0:00 at 3 + 118 = 121 s. The extra 0.02 s puts the check just behind a
    // tick.
    s.eng.advance(3.02);
    EXPECT_EQ(text->text, "BOOSTER TIME REMAINING: 1:58");
    s.eng.advance(1);
    EXPECT_EQ(text->text, "BOOSTER TIME REMAINING: 1:57");
    s.eng.advance(121 - 4.02);
    EXPECT_EQ(text->text, "BOOSTER TIME REMAINING: 0:00");
    // Reaching 0:00 and closing are two steps a second apart: no "Close" at 121 s, exactly one at
    // 122 s.
    EXPECT_EQ(std::count(counter->fired().begin(), counter->fired().end(), "Close"), 0);
    s.eng.advance(1);
    EXPECT_EQ(std::count(counter->fired().begin(), counter->fired().end(), "Close"), 1)
        << "about 122 s after the start";
    // The effect starts on the grid's centre cell.
    glm::vec3 centre = display->child(3).child(7).transform().position();
    glm::vec3 effect = display->child(0).transform().position();
    EXPECT_NEAR(effect.x, centre.x, 1e-4);
    EXPECT_NEAR(effect.y, centre.y, 1e-4);
}

TEST(SlotPresentation, ANewFreeSpinSeriesDrawsARandomSymbolAndExtraSpinsKeepIt) {
    SlotScene s;
    SlotMachine& m = s.m();
    m.totalFreeSpins = 10;
    m.FXRandom();
    // Adds up to 9.35 s; the last 0.1 s is a margin, so that the check does not fall on the moment
    // of the draw itself.
    s.eng.advance(3 + 3.25 + 3 + 0.1);
    // This has to stop the test on failure: -1 stands for no drawn symbol and would index
    // settingPays out of range on the next line.
    ASSERT_GE(m.indexRandom, 0);
    EXPECT_EQ(s.table().settingPays[m.indexRandom].tyleStyle, TyleStyle::Normal);
    auto* panel = m.freeSpinsObject->getComponent<engine::Animator>();
    EXPECT_EQ(panel->fired().back(), "Open");
    int drawn = m.indexRandom;
    // The total rises from 10 to 18 while a symbol is already drawn, which is how extra spins
    // differ from a new series. Only DisplayFreeSpins(false) sets the symbol back to -1.
    m.totalFreeSpins = 18;
    m.FXRandom();
    s.eng.advance(5);
    EXPECT_EQ(m.indexRandom, drawn);
    m.DisplayFreeSpins(false);
    EXPECT_EQ(m.indexRandom, -1);
}

TEST(SlotJackpot, TheReplyIsShownAsThePotOrZeroAndAWinPaysThePot) {
    SlotScene s;
    SlotMachine& m = s.m();
    m.ApplyJackpotReply("1500", false);
    EXPECT_EQ(m.labelJackpot->text, "<color=yellow>JACKPOT:</color> 1,500");
    EXPECT_EQ(m.labelJackpot->plainText(), "JACKPOT: 1,500");
    EXPECT_DOUBLE_EQ(m.jackpot, 1500);
    m.ApplyJackpotReply("not a number", false);
    EXPECT_DOUBLE_EQ(m.jackpot, 0);
    EXPECT_EQ(m.labelJackpot->text, "<color=yellow>JACKPOT:</color> 0");

    // A win of 1,000 is on show before the pot is paid, so lastWin must be replaced, not added to.
    // The balance is read after SetWin, so only the pot counts in the difference.
    m.SetWin(1000);
    double money = m.money;
    m.ApplyJackpotReply("250000000", true);
    EXPECT_DOUBLE_EQ(m.money, money + 250000000);
    EXPECT_DOUBLE_EQ(m.lastWin, 250000000) << "the win shown is what was paid";
    EXPECT_EQ(m.labelJackpot->text, "<color=yellow>JACKPOT:</color> 0")
        << "after a win the label shows 0";
}

}  // namespace
}  // namespace tarvolo::slots::testing

namespace tarvolo::slots::testing {
namespace {

TEST(SlotJackpot, EverySpinFeedsATenthOfTheTotalBet) {
    const std::pair<double, int> cases[] = {
        {25, 2}, {100, 10}, {450000, 45000}, {900000000, 90000001}, {9, 0}};
    for (auto [bet, share] : cases) EXPECT_EQ(SlotMachine::jackpotShare(bet), share) << bet;
}

}  // namespace
}  // namespace tarvolo::slots::testing
