#pragma once
// The fixed constants every slot game shares: pay lines, line-bet steps,
// free spins per trigger and the time a winning symbol stays animated.
#include <array>
#include <cstdint>

namespace tarvolo::slots {

struct PayData {
    PayData() = delete;

    static constexpr int totalFreeSpins = 10;
    static constexpr float timeShowChoise = 5.0f;

    static constexpr int lineCount = 9;
    static constexpr int reelCount = 5;
    // line[L][r]: the window row (0, 1, 2) that pay line L uses on reel r.
    static constexpr std::array<std::array<int, reelCount>, lineCount> line = {{
        {1, 1, 1, 1, 1},
        {0, 0, 0, 0, 0},
        {2, 2, 2, 2, 2},
        {0, 1, 2, 1, 0},
        {2, 1, 0, 1, 2},
        {0, 0, 1, 2, 2},
        {2, 2, 1, 0, 0},
        {1, 0, 0, 0, 1},
        {1, 2, 2, 2, 1},
    }};

    static constexpr int betCount = 11;
    static constexpr std::array<std::uint64_t, betCount> betline = {
        50000ULL,   100000ULL,   200000ULL,   500000ULL,   1000000ULL,  2000000ULL,
        5000000ULL, 10000000ULL, 20000000ULL, 50000000ULL, 100000000ULL};
};

}  // namespace tarvolo::slots
