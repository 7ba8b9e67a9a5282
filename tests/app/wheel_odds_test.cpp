// The wheel's capped odds and segment geometry, checked over many seeded draws.
#include <gtest/gtest.h>

#include <cmath>

#include "app/random_stream.h"
#include "app/wheel_math.h"
#include "engine/core/engine.h"

namespace tarvolo {
namespace {

std::vector<WheelReward> prizes(std::vector<std::int64_t> rewards) {
    std::vector<WheelReward> out;
    for (auto r : rewards) out.push_back({std::to_string(r), r});
    return out;
}

// Chi-square critical values at p = 0.001 for 1..15 degrees of freedom.
double chiSquareCritical(int df) {
    static const double table[] = {10.83, 13.82, 16.27, 18.47, 20.52, 22.46, 24.32, 26.12,
                                   27.88, 29.59, 31.26, 32.91, 34.53, 36.12, 37.70};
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
            const double expected = odds[i] * spins;
            chi += (counts[i] - expected) * (counts[i] - expected) / expected;
        }
        EXPECT_LT(chi, chiSquareCritical(static_cast<int>(list.size()) - 1));
    }
}

TEST(WheelOdds, DefaultListOddsAreTheDocumentedFigures) {
    const auto odds = wheelOdds(prizes({100, 500, 1000, 5000, 50000, 600000, 2000000}));
    EXPECT_NEAR(odds[6], 0.05 / 7, 1e-12);
    EXPECT_NEAR(odds[5], 0.05 / 7 + 0.20 / 6, 1e-12);
    for (int i = 0; i < 5; ++i) EXPECT_NEAR(odds[i], 0.05 / 7 + 0.20 / 6 + 0.75 / 5, 1e-12);
}

TEST(WheelGeometry, SegmentStepUsesIntegerDivision) {
    EXPECT_EQ(wheelSegmentStep(7), 51);
    EXPECT_EQ(wheelSegmentStep(8), 45);
    EXPECT_EQ(wheelSegmentStep(11), 32);
}

TEST(WheelGeometry, EveryTargetLiesWithinFourToSixTurnsPlusJitter) {
    // Segment 3 of 7: 4 x 360 - 153 - 10 = 1277 up to 6 x 360 - 153 + 10 = 2017.
    EXPECT_FLOAT_EQ(wheelTargetAngle(3, 7, -10.0f, 4), 1277.0f);
    EXPECT_FLOAT_EQ(wheelTargetAngle(3, 7, 10.0f, 6), 2017.0f);
    SeededEngine seeded(7);
    auto& draws = randomStream("wheel");
    for (int n : {4, 7, 12}) {
        const int step = wheelSegmentStep(n);
        for (int s = 0; s < 20000; ++s) {
            const int index = draws.range(0, n);
            const float r = draws.range(-10.0f, 10.0f);
            const int t = draws.range(4, 7);
            ASSERT_GE(r, -10.0f);
            ASSERT_LE(r, 10.0f);
            ASSERT_TRUE(t >= 4 && t <= 6);
            const float target = wheelTargetAngle(index, n, r, t);
            ASSERT_GE(target, 4 * 360 - index * step - 10);
            ASSERT_LE(target, 6 * 360 - index * step + 10);
        }
    }
}

TEST(WheelRewardsRule, ListsThatCouldNeverSettleAreNamed) {
    EXPECT_TRUE(wheelRewardsProblem({}).has_value());
    EXPECT_TRUE(wheelRewardsProblem(prizes({500001, 2000000})).has_value());
    EXPECT_FALSE(wheelRewardsProblem(prizes({500000, 2000000})).has_value());
}

}  // namespace
}  // namespace tarvolo
