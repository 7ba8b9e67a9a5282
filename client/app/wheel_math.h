#pragma once
// The wheel's odds and geometry, separate from the component so the draw can
// be checked over many seeded spins without a scene.
#include <vector>

#include "app/wheel_reward.h"

namespace tarvolo {

// The draws a spin needs, with the ranges of the original platform's generator.
class WheelDraws {
public:
    virtual ~WheelDraws() = default;
    // An integer in [minInclusive, maxExclusive).
    virtual int rangeInt(int minInclusive, int maxExclusive) = 0;
    // A float in [min, max], both ends included.
    virtual float rangeFloat(float min, float max) = 0;
    // A float in [0, 1], both ends included.
    virtual float value() = 0;
};

// Degrees between neighbouring segments: 360 div n (integer division, 51 for 7).
int wheelSegmentStep(int prizeCount);

// The winning segment: a uniform index, then with u ≤ 0.05 kept, with u ≤ 0.25
// redrawn while its prize exceeds 1,000,000, otherwise redrawn while it exceeds
// 500,000. The list must pass wheelRewardsProblem().
int drawWheelIndex(const std::vector<WheelReward>& rewards, WheelDraws& draws);

// The rotation that brings segment `index` under the pointer: r − index × step
// + turns × 360, summed in single precision in that order.
float wheelTargetAngle(int index, int prizeCount, float jitter, int turns);

// The probability of each segment winning under drawWheelIndex.
std::vector<double> wheelOdds(const std::vector<WheelReward>& rewards);

}  // namespace tarvolo
