#pragma once
// The designer-edited wheel content: the prize list and the day rewards.
#include <string>
#include <vector>

#include "app/wheel_reward.h"

namespace tarvolo {

struct WheelContent {
    std::vector<WheelReward> prizes;
    std::vector<WheelReward> dayRewards;  // only Name is shown
    std::string error;                    // empty when the file loaded and is sound
    bool ok() const { return error.empty(); }
};

// Reads a wheel content file ([[prize]] name/reward, [[dayReward]] name). A
// file that cannot be read, is malformed, or whose prize list breaks the
// wheel's rules is refused: prizes stay empty and error names the file.
WheelContent loadWheelContent(const std::string& path);

// The wheel content of this game (content/wheel.toml), loaded once and logged when refused.
const WheelContent& wheelContent();

}  // namespace tarvolo
