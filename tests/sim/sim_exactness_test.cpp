// The simulator's fast path against the full engine: the same slot scene on
// the fixed clock in automatic play, spin by spin, with one random stream
// shared by construction (the same seed and stream in both).
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <memory>

#include "slots/slot_scene_fixture.h"
#include "tools/sim/sim_machine.h"
#include "tools/sim/sim_random.h"

namespace tarvolo::sim {
namespace {

using slots::testing::SceneOptions;
using slots::testing::SlotScene;

constexpr std::uint64_t kStreamSeed = 0x5eed5eedull;

struct ScenePlay {
    std::vector<SpinRecord> spins;
    long long startFrame = 0;
};

// Plays `count` spins of the scene in automatic play; the player closes the
// prize wheel as soon as it opens and automatic play goes on.
ScenePlay playScene(const std::string& game, int totalSpin, std::uint64_t stream, int count) {
    ScenePlay play;
    SceneOptions options;
    options.scene = game;
    options.prefs = [totalSpin](engine::Preferences& p) {
        p.setString("mm", "1000000000000");
        p.setInt("totalSpin", totalSpin);
    };
    // The slots stream is replaced before the scene loads, so the arena's fill draws from it too.
    auto rng = std::make_shared<engine::Pcg32Random>(kStreamSeed, stream);
    options.beforeLoad = [rng](engine::Engine& eng) {
        eng.service<engine::RandomStreams>().inject("slots", rng);
    };
    SlotScene s(options);
    auto& m = s.m();
    play.startFrame = s.eng.time().frameCount;
    m.ToggleAuto();
    long long seen = m.spinsEvaluated;
    long long idleFrames = 0;
    while (int(play.spins.size()) < count && idleFrames < 60 * 60) {
        s.eng.step();
        ++idleFrames;
        if (m.spinsEvaluated != seen) {
            seen = m.spinsEvaluated;
            idleFrames = 0;
            SpinRecord r;
            for (int c = 0; c < 5; ++c)
                for (int row = 0; row < 3; ++row)
                    r.window[c * 3 + row] = m.windowTile(c, row)->GetTileType();
            r.allow = {m.allowWild,  m.allowScatter, m.allow2Scatter,
                       m.allowBonus, m.allowOther,   m.allowWin};
            r.balance = m.money;
            r.freeSpinsLeft = m.totalFreeSpins;
            r.frame = s.eng.time().frameCount;
            play.spins.push_back(r);
        }
        if (auto* close = engine::findObject("**/CloseWheel");
            close && close->activeInHierarchy() && !m.inBonus) {
            close->getComponent<engine::Button>()->click();
            m.AutoSpin();
        }
    }
    return play;
}

std::string describe(const SpinRecord& r) {
    std::string w;
    for (int i = 0; i < 15; ++i) w += fmt::format("{}{}", i ? "," : "", r.window[i]);
    return fmt::format("window [{}] allow {}{}{}{}{}{} balance {:.0f} free {} frame {}", w,
                       r.allow.wild, r.allow.scatter, r.allow.twoScatter, r.allow.bonus,
                       r.allow.other, r.allow.win, r.balance, r.freeSpinsLeft, r.frame);
}

struct Case {
    std::string game;
    int totalSpin;
    std::uint64_t stream;
};

class FastPathEqualsEngine : public ::testing::TestWithParam<Case> {};

TEST_P(FastPathEqualsEngine, SpinBySpin) {
    const Case& c = GetParam();
    const int count = 250;
    ScenePlay scene = playScene(c.game, c.totalSpin, c.stream, count);
    ASSERT_EQ(int(scene.spins.size()), count) << "automatic play stalled";

    std::string error;
    SimGame game = loadSimGame(c.game, error);
    ASSERT_TRUE(error.empty()) << error;
    engine::Pcg32Random rng(kStreamSeed, c.stream);
    SimMachine::Options o;
    o.totalSpin = c.totalSpin;
    o.balance = 1000000000000.0;
    o.soloPot = false;  // no services in the scene: the pot reads 0
    SimMachine fast(game, rng, o);
    fast.startLikeScene();
    fast.setFrame(scene.startFrame);
    int freeSpins = 0, boosters = 0, expansions = 0;
    for (int i = 0; i < count; ++i) {
        SpinRecord r = fast.spin();
        freeSpins += r.paid ? 0 : 1;
        boosters += r.boosterStarted ? 1 : 0;
        expansions += r.expanded ? 1 : 0;
        const SpinRecord& e = scene.spins[size_t(i)];
        ASSERT_EQ(describe(r), describe(e)) << "spin " << i << " differs";
    }
    // The run covers the features whose timing and draws matter: the booster
    // (two minutes of game time) and, from the first spins on, free-spin series.
    EXPECT_GT(boosters, 0);
    if (c.totalSpin == 0) {
        EXPECT_GT(freeSpins, 0);
    }
    std::printf("%s: %d free spins, %d boosters, %d expansions\n", c.game.c_str(), freeSpins,
                boosters, expansions);
}

INSTANTIATE_TEST_SUITE_P(Games, FastPathEqualsEngine,
                         ::testing::Values(Case{"Game", 0, 1}, Case{"Game2", 0, 2},
                                           Case{"Game3", 0, 3}, Case{"Game", -1, 4},
                                           Case{"Game2", -1, 5}, Case{"Game3", -1, 6}),
                         [](const auto& info) {
                             return info.param.game +
                                    (info.param.totalSpin == -1 ? "FirstPlay" : "AsPlayed");
                         });

}  // namespace
}  // namespace tarvolo::sim

namespace tarvolo::sim {
namespace {

TEST(SimRandomStream, GivesTheWordsOfTheEnginesStream) {
    engine::Pcg32Random engineStream(kStreamSeed, 7);
    SimRandom simStream(kStreamSeed, 7);
    for (int i = 0; i < 1000; ++i)
        ASSERT_EQ(simStream.nextUInt32(), engineStream.nextUInt32()) << i;
}

}  // namespace
}  // namespace tarvolo::sim
