#pragma once
// The wheel's odds and geometry, separate from the component so the draw can
// be checked over many seeded spins without a scene.
#include <vector>

#include "app/wheel_reward.h"
#include "engine/device/random.h"

namespace tarvolo {

// Degrees between neighbouring segments: 360 div n (integer division, 51 for 7).
int wheelSegmentStep(int prizeCount);

// The winning segment: a uniform index, then with u ≤ 0.05 kept, with u ≤ 0.25
// redrawn while its prize exceeds 1,000,000, otherwise redrawn while it exceeds
// 500,000. The list must pass wheelRewardsProblem().
int drawWheelIndex(const std::vector<WheelReward>& rewards, engine::RandomSource& draws);

// The rotation that brings segment `index` under the pointer: r − index × step
// + turns × 360, summed in single precision in that order.
float wheelTargetAngle(int index, int prizeCount, float jitter, int turns);

// The probability of each segment winning under drawWheelIndex.
std::vector<double> wheelOdds(const std::vector<WheelReward>& rewards);

}  // namespace tarvolo
