/*
 * Checks that a prize list can be spun, draws the winner, turns its index into an angle and
 * computes the exact odds of that draw.
 */
#include "app/wheel_math.h"

#include <cstdint>

namespace tarvolo {

std::optional<std::string> wheelRewardsProblem(const std::vector<WheelReward>& rewards) {
    if (rewards.empty()) return std::string("the prize list is empty");
    for (const auto& r : rewards)
        if (r.Reward <= kWheelCommonCap) return std::nullopt;
    return std::string("no prize of at most 500,000 tokens, so a spin could never settle");
}

int wheelSegmentStep(int prizeCount) { return prizeCount > 0 ? 360 / prizeCount : 0; }

int drawWheelIndex(const std::vector<WheelReward>& rewards, engine::RandomSource& draws) {
    const int n = static_cast<int>(rewards.size());
    int i = draws.range(0, n);
    const double u = draws.value();
    if (u <= 0.05) return i;
    // This cap applies to 20% of spins, the lower one to 75%. A prize equal to the cap is kept,
    // and the redraw ends only because some prize fits.
    const std::int64_t cap = u <= 0.25 ? kWheelJackpotCap : kWheelCommonCap;
    while (rewards[i].Reward > cap) i = draws.range(0, n);
    return i;
}

float wheelTargetAngle(int index, int prizeCount, float jitter, int turns) {
    // Index 2 of 7 with jitter 10 and 3 turns gives 10 - 102 + 1080 = 988.
    const float settled =
        static_cast<float>(jitter + static_cast<float>(-index * wheelSegmentStep(prizeCount)));
    return settled + static_cast<float>(turns * 360);
}

std::vector<double> wheelOdds(const std::vector<WheelReward>& rewards) {
    const double n = static_cast<double>(rewards.size());
    double jackpots = 0, bigs = 0;
    for (const auto& r : rewards) {
        if (r.Reward > kWheelJackpotCap) ++jackpots;
        if (r.Reward > kWheelCommonCap) ++bigs;
    }
    std::vector<double> odds;
    odds.reserve(rewards.size());
    for (const auto& r : rewards) {
        // Redrawing leaves the fitting prizes equally likely. With 8 prizes, one above each cap
        // only and one above both, the chances are about 0.160 for each small prize, 0.035 and
        // 0.006.
        double p = 0.05 / n;
        if (r.Reward <= kWheelJackpotCap) p += 0.20 / (n - jackpots);
        if (r.Reward <= kWheelCommonCap) p += 0.75 / (n - bigs);
        odds.push_back(p);
    }
    return odds;
}

}  // namespace tarvolo
