// Result control over many seeded spins, the reel schedule and replays.
#include <gtest/gtest.h>

#include <set>

#include "slot_scene_fixture.h"

namespace tarvolo::slots::testing {
namespace {

// One reel as it stops: fresh symbols as the scroll would draw them, then the stop step.
void stopReel(SlotScene& s, int reel, engine::RandomSource& rng) {
    Line* line = s.m().lineList[reel];
    int symbols = s.m().totalSymbols;
    // The outer reels draw from one id fewer, so the last symbol never lands there. With 10
    // symbols they would draw 0 to 8 and the inner reels 0 to 9.
    int m = (reel == 0 || reel == 4) ? symbols - 1 : symbols;
    for (Tile* t : line->items) t->SetTileType(rng.range(0, m));
    // Items 2, 3 and 4 are the cells standing in the window. ChangeResult may redraw them under
    // the current allowances, so the window must be read after this call.
    s.m().ChangeResult(reel, {line->items[2], line->items[3], line->items[4]});
}

TEST(SlotResult, AllowancesBoundEverySettledWindow) {
    SlotScene s;
    SlotMachine& m = s.m();
    // A fixed seed of its own makes the filled symbols the same in every run.
    engine::Pcg32Random fill(7);
    const int W = s.kind(TyleStyle::Wild), S = s.kind(TyleStyle::Scatter),
              Bo = s.kind(TyleStyle::Bonus), O = s.kind(TyleStyle::Other);
    int quietSpins = 0;
    for (int spin = 0; spin < 2000; ++spin) {
        // The periods 3, 7 and 5 share no factor, so every mix of spin count, free spins and
        // booster comes up once in 105 spins, about 19 times in the 2,000.
        m.totalSpin = spin % 3 == 0 ? -1 : (spin % 3 == 1 ? 50 : 500);
        m.totalFreeSpins = spin % 7 == 0 ? 6 : 0;
        m.timeCounter = spin % 5 == 0 ? 30.f : 0.f;  // the booster is running
        m.indexRandom = -1;
        // The allowances must be drawn before the first reel stops, since the stop step works by
        // them. The reels then stop from left to right, as in a real spin, because a later reel is
        // fitted to the earlier ones.
        m.RandomStateResult();
        for (int reel = 0; reel < 5; ++reel) stopReel(s, reel, fill);
        // Ends the routines started so far; the test never steps the engine in this loop, and
        // nothing may carry over into the next round.
        m.stopAllRoutines();

        int wilds = 0, scatters = 0, bonuses = 0, boosters = 0;
        for (int reel = 0; reel < 5; ++reel) {
            int reelScatters = 0;
            for (int row = 0; row < 3; ++row) {
                int t = m.windowTile(reel, row)->GetTileType();
                if (t == W) {
                    ++wilds;
                    ASSERT_EQ(row, 1) << "wilds stand only in the middle row (spin " << spin << ")";
                }
                reelScatters += t == S;
                bonuses += t == Bo;
                boosters += t == O;
            }
            ASSERT_LE(reelScatters, 1) << "one scatter per reel";
            scatters += reelScatters;
        }
        ASSERT_LE(boosters, m.allowOther ? 1 : 0);
        if (m.timeCounter > 0) {
            ASSERT_EQ(boosters, 0) << "no booster symbol while the booster runs";
        }
        if (!m.allowWild) {
            ASSERT_LE(wilds, 2);
        }
        // Two is the limit because three bonus symbols open the prize wheel.
        if (!m.allowBonus) {
            ASSERT_LE(bonuses, 2);
        }
        if (!m.allowScatter) {
            ASSERT_LE(scatters, m.allow2Scatter ? 2 : 1);
        }
        // Holds even when allowScatter is set: with 5 or more free spins left, a third scatter,
        // which would start more, may not land. The loop uses 6 left for this case.
        if (m.totalFreeSpins >= 5) {
            ASSERT_LE(scatters, 2);
        }
        if (!m.allowWin) {
            ++quietSpins;
            m.keepCheck = false;
            // Clears the way for a real evaluation of the window instead of trusting the flag:
            // with allowWin off, the search itself must find no line.
            m.FindMatch(0, 2);
            m.stopAllRoutines();
            ASSERT_TRUE(m.bingoList.empty())
                << "no line win without allowWin (spin " << spin << ")";
        }
    }
    // Guards against an empty proof: if allowWin were nearly always set, the check above would
    // hardly run and still pass.
    EXPECT_GT(quietSpins, 800);
}

TEST(SlotResult, UncountedPlayersKeepTheFirstPlayTable) {
    // -1 marks a player whose spins are not counted. Three played spins must leave it at -1 both
    // in the machine and in the preferences, not raise it to 2.
    SlotScene s({.prefs = [](engine::Preferences& p) { p.setInt("totalSpin", -1); }});
    for (int i = 0; i < 3; ++i) {
        s.m().isInput = true;
        s.m().Spin();
        ASSERT_TRUE(s.runUntilEvaluated(1));
    }
    EXPECT_EQ(s.m().totalSpin, -1);
    EXPECT_EQ(engine::Preferences::get().getInt("totalSpin"), -1);
    // The first-play table grants at most one allowance besides the win.
    for (int i = 0; i < 200; ++i) {
        s.m().RandomStateResult();
        // Adds the flags as 0 or 1, so the sum is the number of allowances granted; allowWin is
        // left out on purpose.
        int granted = s.m().allowWild + s.m().allowScatter + s.m().allow2Scatter +
                      s.m().allowBonus + s.m().allowOther;
        ASSERT_LE(granted, 1);
    }
}

TEST(SlotResult, OuterReelsNeverReceiveTheLastSymbolWhileSpinning) {
    SlotScene s;
    const int last = s.m().totalSymbols - 1;
    for (int spin = 0; spin < 40; ++spin) {
        s.m().isInput = true;
        s.m().Spin();
        ASSERT_TRUE(s.runUntilEvaluated(1));
        // An open prize wheel holds the machine, and the next Spin of the loop would not start.
        s.closeBonusWheel();
        // Every cell of a reel is recycled during a spin, so none keeps its start-up symbol.
        for (int reel : {0, 4})
            for (Tile* t : s.m().lineList[reel]->items) ASSERT_NE(t->GetTileType(), last);
    }
}

// Seconds after the spin at which each reel stops (its window joins `result`).
std::vector<double> stopTimes(SlotScene& s, const std::function<void(double)>& during = {}) {
    std::vector<double> stops;
    double t0 = s.eng.time().time;
    s.m().isInput = true;
    s.m().Spin();
    size_t seen = 0;
    bool first = true;
    while (stops.size() < 5 && s.eng.time().time - t0 < 20) {
        // Runs before the step, with the time since the tap, so a caller can change the reels just
        // ahead of a stop.
        if (during) during(s.eng.time().time - t0);
        s.eng.step();
        size_t n = s.m().result.size();
        if (first && n != 3) continue;  // the previous spin's window until reel 0 stops
        first = false;
        // Each stopping reel adds its window to the result, so every change of size marks one
        // stop.
        if (n != seen) {
            seen = n;
            stops.push_back(s.eng.time().time - t0);
        }
    }
    return stops;
}

TEST(SlotResult, ReelsStopLeftToRightAndTwoScattersStretchTheLaterOnes) {
    SlotScene s;
    std::vector<double> plain = stopTimes(s);
    ASSERT_EQ(plain.size(), 5u);
    const double expected[] = {0.35, 0.60, 0.85, 1.10, 1.35};
    for (int c = 0; c < 5; ++c) EXPECT_NEAR(plain[c], expected[c], 1e-6) << "reel " << c;
    ASSERT_TRUE(s.runUntilEvaluated(1));
    s.eng.advance(8);

    // Scatters on reels 0 and 1: every still-turning reel gets 7 x its number more
    // steps, once.
    const int S = s.kind(TyleStyle::Scatter);
    // Fills the whole reel, so whichever cells come to stand in the window are scatters; the stop
    // step still leaves at most one.
    auto fillScatters = [&](int reel) {
        for (Tile* t : s.m().lineList[reel]->items) t->SetTileType(S);
    };
    std::vector<double> stretched = stopTimes(s, [&](double t) {
        // Set before every engine step, after Spin has run inside stopTimes, so these values hold
        // over whatever the spin drew.
        s.m().allowScatter = true;
        s.m().allowWin = true;  // else reel 1 is redrawn to share nothing with reel 0
        // 0.30 and 0.55 lie 0.05 s before the stops of reels 0 and 1. Filled much earlier, the
        // cells would be recycled with new symbols. The engine's steps must land on these times,
        // or nothing is filled.
        if (std::abs(t - 0.30) < 1e-6) fillScatters(0);
        if (std::abs(t - 0.55) < 1e-6) fillScatters(1);
    });
    ASSERT_EQ(stretched.size(), 5u);
    // A reel step takes 0.05 s. Reel 2 gets 7 x 2 = 14 more steps, 0.70 s, and moves from 0.85 to
    // 1.55; reel 3 gets 21 and moves from 1.10 to 2.15; reel 4 gets 28 and moves from 1.35 to
    // 2.75.
    const double anticipated[] = {0.35, 0.60, 1.55, 2.15, 2.75};
    for (int c = 0; c < 5; ++c) EXPECT_NEAR(stretched[c], anticipated[c], 1e-6) << "reel " << c;
    EXPECT_GE(s.m().sScatter, 2);
    EXPECT_FALSE(s.m().wassc[4]) << "the last reel's one request was used up by its extra steps";
}

// The taps and the outcomes of a short automatic session.
std::vector<std::string> session(std::uint64_t seed) {
    SlotScene s({.seed = seed, .prefs = {}});
    std::vector<std::string> log;
    // Automatic play needs no further taps, so the seed is the only thing that can differ between
    // two sessions.
    s.m().ToggleAuto();
    for (int i = 0; i < 12; ++i) {
        // A session that stalls gives a shorter log, which the size check in the test below
        // catches.
        if (!s.runUntilEvaluated(1)) break;
        std::string window;
        for (int c = 0; c < 5; ++c)
            for (int r = 0; r < 3; ++r)
                window += std::to_string(s.m().windowTile(c, r)->GetTileType()) + ",";
        log.push_back(window + " win " + std::to_string(s.m().lastWin) + " money " +
                      std::to_string(s.m().money));
    }
    return log;
}

TEST(SlotResult, TheSameSeedAndTapsReplayTheSameSpinsWinsAndBalances) {
    auto a = session(1234), b = session(1234), c = session(99);
    ASSERT_EQ(a.size(), 12u);
    EXPECT_EQ(a, b);
    // Without a differing seed the equality above would also hold for a machine that ignores its
    // seed.
    EXPECT_NE(a, c);
}

}  // namespace
}  // namespace tarvolo::slots::testing
