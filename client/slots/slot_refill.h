#pragma once
// The free refill of play money for a player who cannot afford a spin: a fixed
// number of coins, once every few hours, timed by the device clock. The time of
// the last refill is kept in the stored preference "slotRefillAt" (seconds since
// the epoch), so the wait runs on across scenes and restarts.
#include <cstdint>
#include <functional>
#include <string>

namespace tarvolo::slots {

inline constexpr const char* kRefillAtKey = "slotRefillAt";

struct RefillTerms {
    static constexpr std::int64_t coins = 1'000'000;
    static constexpr std::int64_t intervalSeconds = 4 * 3600;
};

// The device clock in whole seconds since the epoch, or the source a test set.
std::int64_t refillClockNow();
// Replaces the clock behind refillClockNow(); an empty function restores the device clock.
void setRefillClockSource(std::function<std::int64_t()> source);

// Seconds until the next refill may be taken at `now` (0: it may be taken now). A last
// refill stored in the future (the clock was set back) waits one interval at most.
std::int64_t refillSecondsLeft(std::int64_t now);
// Records a refill taken at `now`; the caller saves the preferences.
void markRefillTaken(std::int64_t now);
// A wait as the countdown shows it: "3:59:07", "0:00:05".
std::string countdownText(std::int64_t seconds);

}  // namespace tarvolo::slots
