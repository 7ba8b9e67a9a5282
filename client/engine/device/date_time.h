#pragma once
// A civil (local, zone-less) date and time, the way the game reads the
// device clock: "today", "now" for log keys, a day key parsed back.
#include <compare>
#include <functional>

namespace engine {

struct DateTime {
    int year = 1, month = 1, day = 1;
    int hour = 0, minute = 0, second = 0, millisecond = 0;

    // The device's local date and time (or the test source, when one is set).
    static DateTime now();
    // Replaces the clock behind now(); an empty function restores the device clock.
    static void setNowSource(std::function<DateTime()> source);

    // This date and time `ms` milliseconds later (days roll over).
    DateTime plusMilliseconds(long long ms) const;
    // The same day at midnight.
    DateTime date() const { return {year, month, day}; }
    // True for a real calendar date and time of day.
    bool isValid() const;
    auto operator<=>(const DateTime&) const = default;
};

}  // namespace engine
