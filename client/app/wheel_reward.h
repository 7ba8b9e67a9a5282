#pragma once
// One prize of the reward wheel, and the rules a prize list must keep.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace tarvolo {

struct WheelReward {
    std::string Name;         // label shown on the segment
    std::int64_t Reward = 0;  // tokens credited when the segment wins
};

// Prizes above this many tokens win only on the uncapped draw.
inline constexpr std::int64_t kWheelJackpotCap = 1'000'000;
// Prizes above this many tokens are redrawn on the common draw.
inline constexpr std::int64_t kWheelCommonCap = 500'000;

// Why a prize list cannot drive a spin (empty, or no prize of at most 500,000
// tokens, which would make the common draw redraw forever); nullopt when it is sound.
std::optional<std::string> wheelRewardsProblem(const std::vector<WheelReward>& rewards);

}  // namespace tarvolo
