// The wheel's capped odds and segment geometry, checked over many seeded draws.
#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <set>

#include "app/random_stream.h"
#include "app/wheel_controller.h"
#include "app/wheel_math.h"
#include "engine/core/engine.h"
#include "engine/core/game_object.h"

namespace tarvolo {
namespace {

// Tests the prize wheel from its arithmetic up to a running component. The odds tests hold
// wheelOdds against many draws of drawWheelIndex and against figures worked out by hand. The
// geometry tests check the step and angle helpers, then spin a real WheelController inside an
// engine and work back from the resting angle to the credited prize. SeededEngine fixes the master
// seed before the draws, so a failing run can be repeated.
std::vector<WheelReward> prizes(std::vector<std::int64_t> rewards) {
    std::vector<WheelReward> out;
    for (auto r : rewards) out.push_back({std::to_string(r), r});
    return out;
}

// Chi-square critical values at p = 0.001 for 1..15 degrees of freedom.
double chiSquareCritical(int df) {
    static const double table[] = {10.83, 13.82, 16.27, 18.47, 20.52, 22.46, 24.32, 26.12,
                                   27.88, 29.59, 31.26, 32.91, 34.53, 36.12, 37.70};
    // The table is indexed from df 1, so a list may hold 2 to 16 prizes. Seven prizes give df 6
    // and table[5] = 22.46.
    return table[df - 1];
}

struct OddsCase {
    const char* what;
    std::vector<std::int64_t> rewards;
};

// A fresh engine whose streams derive from a fixed seed.
struct SeededEngine {
    engine::Engine eng;
    explicit SeededEngine(std::uint64_t seed) {
        eng.service<engine::RandomStreams>().setMasterSeed(seed);
    }
};

TEST(WheelOdds, FrequenciesMatchTheCappedFormulaOver200000SeededSpins) {
    SeededEngine seeded(20240105);
    // The second list has a prize on each side of 500000 and of 1000000, so odds and draws that
    // treat a boundary differently drift apart.
    const OddsCase cases[] = {
        {"default list", {100, 500, 1000, 5000, 50000, 600000, 2000000}},
        {"caps are inclusive", {500000, 1000000, 1000001, 500001, 10}},
        {"nothing capped", {1, 2, 3, 4}},
        {"one small prize", {5, 3000000, 900000}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const auto list = prizes(c.rewards);
        const auto odds = wheelOdds(list);
        double total = 0;
        for (double p : odds) total += p;
        EXPECT_NEAR(total, 1.0, 1e-12);

        const int spins = 200000;
        std::vector<int> counts(list.size(), 0);
        auto& draws = randomStream("wheel");
        for (int s = 0; s < spins; ++s) ++counts[drawWheelIndex(list, draws)];
        double chi = 0;
        for (size_t i = 0; i < list.size(); ++i) {
            // This is a divisor below, so each prize needs odds above zero. In the default list
            // 2000000 expects 0.05 / 7 x 200000, about 1429 hits; 1500 hits would add about 3.6 to
            // chi.
            const double expected = odds[i] * spins;
            chi += (counts[i] - expected) * (counts[i] - expected) / expected;
        }
        // One degree fewer than there are prizes, because the counts must add up to the number of
        // spins.
        EXPECT_LT(chi, chiSquareCritical(static_cast<int>(list.size()) - 1));
    }
}

TEST(WheelOdds, DefaultListOddsAreTheDocumentedFigures) {
    const auto odds = wheelOdds(prizes({100, 500, 1000, 5000, 50000, 600000, 2000000}));
    // The odds are three shares added up: 5% split over all seven prizes, 20% over the six without
    // 2000000, and 75% over the five smallest. That gives about 0.0071, 0.0405 and 0.1905, and 5 x
    // 0.1905 plus the other two comes to 1.
    EXPECT_NEAR(odds[6], 0.05 / 7, 1e-12);
    EXPECT_NEAR(odds[5], 0.05 / 7 + 0.20 / 6, 1e-12);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(odds[i], 0.05 / 7 + 0.20 / 6 + 0.75 / 5, 1e-12);
}

TEST(WheelGeometry, SegmentStepUsesIntegerDivision) {
    // 360 / 7 is cut to 51, so seven steps cover 357 degrees and the last 3 belong to no step.
    EXPECT_EQ(wheelSegmentStep(7), 51);
    EXPECT_EQ(wheelSegmentStep(8), 45);
    EXPECT_EQ(wheelSegmentStep(11), 32);
}

TEST(WheelGeometry, TheSpecifiedExampleBoundsOfSegmentThreeOfSeven) {
    // Segment 3 of 7: 4 x 360 - 153 - 10 = 1277 up to 6 x 360 - 153 + 10 = 2017.
    EXPECT_FLOAT_EQ(wheelTargetAngle(3, 7, -10.0f, 4), 1277.0f);
    EXPECT_FLOAT_EQ(wheelTargetAngle(3, 7, 10.0f, 6), 2017.0f);
}

// The wheel itself, spun again and again: where the face comes to rest is read back from the
// face and taken apart by the geometry (rest = jitter - segment x step + turns x 360), and the
// prize credited must be the one of the segment under the pointer.
TEST(WheelGeometry, EverySpinRestsWithTheCreditedSegmentUnderThePointer) {
    // Twelve prizes make the tightest fit: a step of 30 degrees still exceeds the 20 degree width
    // of the jitter range, so a resting angle can match only one segment.
    for (int n : {4, 7, 12}) {
        SCOPED_TRACE("prizes: " + std::to_string(n));
        SeededEngine seeded(100 + n);
        auto& eng = seeded.eng;
        eng.scenes().registerScene(0, "Empty", [](engine::Scene&) {});
        eng.scenes().loadScene(0);
        eng.step();
        // The batch holds back Awake until its reset, so the rewards, the face and the credit
        // callback are set before the controller wakes.
        std::optional<engine::AwakeBatch> batch(std::in_place);
        auto& root = engine::GameObject::createUI("Wheel");
        auto& face = engine::GameObject::createUI("Face", &root);
        auto& wheel = root.addComponent<WheelController>();
        std::vector<std::int64_t> rewards;
        // The amounts are distinct, so a credited prize identifies its segment.
        for (int i = 0; i < n; ++i) rewards.push_back(100 * (i + 1));  // all below every cap
        wheel.wheelRewards = prizes(rewards);
        wheel.wheelObj = engine::Ref<engine::GameObject>(&face);
        std::vector<std::int64_t> credited;
        wheel.creditPrize = [&](std::int64_t prize) { credited.push_back(prize); };
        batch.reset();
        eng.step();

        const int step = 360 / n;
        std::set<int> turnsSeen;
        std::vector<int> segmentsSeen(n, 0);
        float lowestJitter = 10, highestJitter = -10;
        for (int spin = 0; spin < 150; ++spin) {
            const float restBefore = face.transform().localEulerAngles().z;
            const double startedAt = eng.time().time;
            ASSERT_TRUE(wheel.Wheel());
            ASSERT_TRUE(eng.advanceUntil([&] { return credited.size() == size_t(spin + 1); }, 6));
            const double took = eng.time().time - startedAt;
            EXPECT_GE(took, 3.0 - 1e-9);
            EXPECT_LE(took, 5.0 + 2.0 / 60);
            // The angle keeps its whole turns. The lowest possible rest is 4 x 360 - 11 x 30 - 10
            // = 1100 with twelve prizes, so taking off less than one turn still leaves more than
            // two.
            const float rest = face.transform().localEulerAngles().z;
            // Every spin turns forward from where the last one left the face.
            EXPECT_GT(rest - std::fmod(restBefore, 360.0f), 2 * 360.0f) << spin;
            // Which whole turns and which segment give this resting angle within the jitter.
            int segment = -1, turns = -1;
            float jitter = 0;
            for (int t = 4; t <= 6; ++t)
                for (int k = 0; k < n; ++k) {
                    // With seven prizes a rest of 1277 gives r = -10 at t = 4 and k = 3, since 4 x
                    // 360 - 3 x 51 = 1287.
                    const float r = rest - (t * 360.0f - k * step);
                    if (std::fabs(r) <= 10.0f + 1e-3f) {
                        ASSERT_EQ(segment, -1) << "the angle fits two segments";
                        segment = k;
                        turns = t;
                        jitter = r;
                    }
                }
            ASSERT_NE(segment, -1) << "rest " << rest << " is no segment of 4 to 6 turns";
            EXPECT_EQ(credited.back(), rewards[segment]) << "rest " << rest;
            EXPECT_EQ(wheel.lastIndex(), segment);
            turnsSeen.insert(turns);
            ++segmentsSeen[segment];
            lowestJitter = std::min(lowestJitter, jitter);
            highestJitter = std::max(highestJitter, jitter);
        }
        // These need enough spins to reach every outcome: with twelve equal prizes, 150 spins
        // average 12.5 per segment.
        EXPECT_EQ(turnsSeen, (std::set<int>{4, 5, 6}));
        for (int k = 0; k < n; ++k) EXPECT_GT(segmentsSeen[k], 0) << "segment " << k;
        EXPECT_LT(lowestJitter, -8.0f);
        EXPECT_GT(highestJitter, 8.0f);
    }
}

TEST(WheelRewardsRule, ListsThatCouldNeverSettleAreNamed) {
    EXPECT_TRUE(wheelRewardsProblem({}).has_value());
    // No prize here is within the 500000 cap, so the largest share of the odds has nothing to fall
    // on. One prize of exactly 500000 is enough to make the list valid.
    EXPECT_TRUE(wheelRewardsProblem(prizes({500001, 2000000})).has_value());
    EXPECT_FALSE(wheelRewardsProblem(prizes({500000, 2000000})).has_value());
}

}  // namespace
}  // namespace tarvolo
