/*
 * Derives the wait for a refill from one stored timestamp and the time the caller passes in.
 * Nothing counts down here: each call reads the stored time again, and a missing or unreadable one
 * means no wait.
 */
#include "slots/slot_refill.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>

#include "slots/slot_prefs.h"

namespace tarvolo::slots {

namespace {
std::function<std::int64_t()>& clockSource() {
    static std::function<std::int64_t()> source;
    return source;
}

// The stored time of the last refill; nullopt-like -1 when none was taken or it does not read.
std::int64_t lastRefill() {
    const std::string text = prefs::getString(kRefillAtKey, "");
    std::int64_t at = -1;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), at);
    // The whole text must be one non-negative number: "120x" parses to 120 but stops before the
    // end, so it counts as no refill.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size() || at < 0) return -1;
    return at;
}
}  // namespace

std::int64_t refillClockNow() {
    if (clockSource()) return clockSource()();
    return std::chrono::duration_cast<std::chrono::seconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

void setRefillClockSource(std::function<std::int64_t()> source) {
    clockSource() = std::move(source);
}

std::int64_t refillSecondsLeft(std::int64_t now) {
    const std::int64_t last = lastRefill();
    if (last < 0) return 0;
    // With last = 1000 and now = 5000, 1000 + 14400 - 5000 leaves 10400 seconds; from now = 15400
    // on, the clamp gives 0.
    const std::int64_t left = last + RefillTerms::intervalSeconds - now;
    return std::clamp<std::int64_t>(left, 0, RefillTerms::intervalSeconds);
}

void markRefillTaken(std::int64_t now) { prefs::setString(kRefillAtKey, std::to_string(now)); }

std::string countdownText(std::int64_t seconds) {
    seconds = std::max<std::int64_t>(seconds, 0);
    char text[32];
    std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
                  static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    return text;
}

}  // namespace tarvolo::slots
