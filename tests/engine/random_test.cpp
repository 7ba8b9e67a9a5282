// Seeded per-purpose streams replay exactly; range mapping stays in bounds and unbiased.
#include "engine/device/random.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "engine/core/engine.h"

using namespace engine;

namespace {

// Checks random sources by drawing sequences and comparing them: equal seeds have to give equal
// sequences, whatever else is drawn in between. The helper advances the source it is given, so a
// second call on the same stream continues the sequence instead of repeating it. The mapping tests
// seed a generator directly, so each run sees the same numbers.
std::vector<int> draws(RandomSource& r, int n) {
    std::vector<int> out;
    for (int i = 0; i < n; ++i) out.push_back(r.range(0, 1000000));
    return out;
}

TEST(Random, SameMasterSeedReplaysEveryPurposeAndPurposesAreIndependent) {
    Engine first;
    auto& a = first.service<RandomStreams>();
    a.setMasterSeed(42);
    auto slots1 = draws(a.stream("slots"), 50);
    auto wheel1 = draws(a.stream("wheel"), 50);

    Engine second;
    auto& b = second.service<RandomStreams>();
    b.setMasterSeed(42);
    // Interleaving cosmetic draws between the purposes changes nothing for them.
    draws(b.stream("cosmetic"), 500);
    // Wheel is drawn before slots here, the reverse of the first engine, so the order in which
    // purposes are first used must not matter either.
    auto wheel2 = draws(b.stream("wheel"), 50);
    draws(b.stream("cosmetic"), 7);
    auto slots2 = draws(b.stream("slots"), 50);

    EXPECT_EQ(slots1, slots2);
    EXPECT_EQ(wheel1, wheel2);
    EXPECT_NE(slots1, wheel1);

    b.setMasterSeed(43);
    EXPECT_NE(draws(b.stream("slots"), 50), slots1);
    b.setMasterSeed(42);
    EXPECT_EQ(draws(b.stream("slots"), 50), slots1) << "reseeding restarts the streams";
}

TEST(Random, RangesKeepTheirDocumentedBounds) {
    Pcg32Random r(7);
    // The bounds checks alone would also pass for a mapping that never reaches its ends, so these
    // flags record that -3, 3 and 5 do turn up.
    bool sawMin = false, sawMaxInclusive = false, sawTop = false;
    for (int i = 0; i < 5000; ++i) {
        int x = r.range(-3, 4);  // -3..3
        EXPECT_GE(x, -3);
        EXPECT_LT(x, 4);
        int y = r.rangeInclusive(5, 1);  // 1..5, bounds in either order
        EXPECT_GE(y, 1);
        EXPECT_LE(y, 5);
        sawMin |= x == -3;
        sawTop |= x == 3;
        sawMaxInclusive |= y == 5;
        float f = r.range(0.5f, 1.5f);
        EXPECT_GE(f, 0.5f);
        EXPECT_LE(f, 1.5f);
        double v = r.value();
        EXPECT_GE(v, 0.0);
        EXPECT_LE(v, 1.0);
    }
    EXPECT_TRUE(sawMin && sawTop && sawMaxInclusive);
    // The upper bound is excluded, so (5, 5) is an empty range and gives the bound itself back.
    EXPECT_EQ(r.range(5, 5), 5);
    EXPECT_EQ(r.rangeInclusive(9, 9), 9);
    // The span of 2^41 + 1 values is wider than a single 32-bit draw can cover.
    long long big = r.rangeInclusive(-(1LL << 40), 1LL << 40);
    EXPECT_LE(std::llabs(big), 1LL << 40);
    EXPECT_FALSE(r.chance(0));
    EXPECT_TRUE(r.chance(1));
}

TEST(Random, BelowIsUniformByChiSquare) {
    // A bound just over 2^31 makes naive modulo mapping visibly biased; the
    // chi-square over 6 equal bins stays within the 99.9% bound (20.5, df 5).
    Pcg32Random r(2024);
    const std::uint32_t bound = 3000000000u;
    const int bins = 6, n = 60000;
    std::vector<int> counts(bins);
    // The product is formed in 64 bits because 3000000000 * 6 does not fit in 32. A draw of
    // 1600000000 gives 9.6e9 / 3e9 = 3.2, so bin 3.
    for (int i = 0; i < n; ++i) counts[size_t(std::uint64_t(r.below(bound)) * bins / bound)]++;
    double expected = double(n) / bins, chi = 0;
    // Each bin expects 10000. Plain modulo would hit values below 2^32 - bound twice as often,
    // putting about 13970 in each of the first two bins and 6985 in each of the last three.
    for (int c : counts) chi += (c - expected) * (c - expected) / expected;
    EXPECT_LT(chi, 20.5);
}

TEST(Random, InjectedSourceReplacesOnePurposeOnly) {
    struct Fixed : RandomSource {
        std::uint32_t nextUInt32() override { return 0xFFFFFFFFu; }  // the top of every range
    };
    Engine engine;
    auto& streams = engine.service<RandomStreams>();
    streams.setMasterSeed(1);
    auto before = draws(streams.stream("wheel"), 5);
    streams.inject("slots", std::make_shared<Fixed>());
    EXPECT_EQ(streams.stream("slots").range(10, 20), 19);
    streams.setMasterSeed(1);
    EXPECT_EQ(streams.stream("slots").range(10, 20), 19) << "injected sources survive reseeding";
    EXPECT_EQ(draws(streams.stream("wheel"), 5), before);
    streams.inject("slots", nullptr);
    std::vector<int> deck{1, 2, 3, 4, 5};
    // The stream serves directly as the generator for a standard algorithm. Only the set of cards
    // is checked, not their order.
    std::shuffle(deck.begin(), deck.end(), streams.stream("slots"));
    EXPECT_TRUE(
        std::is_permutation(deck.begin(), deck.end(), std::vector<int>{1, 2, 3, 4, 5}.begin()));
}

}  // namespace
