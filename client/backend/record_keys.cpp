/*
 * Formats and parses the date keys in the fixed en-US culture, and numbers activity lines that
 * fall within one second.
 */
#include "backend/record_keys.h"

#include "engine/device/culture.h"

namespace tarvolo::keys {

std::string todayKey(const engine::DateTime& now) {
    return engine::Culture::enUS().formatDate(now, "yyyy-MM-dd");
}

std::string activityTimeKey(const engine::DateTime& now) {
    return engine::Culture::enUS().formatDate(now, "yyyy-MM-dd HH:mm:ss");
}

std::string nextActivityKey(const engine::DateTime& now) {
    // Main thread only, like every record writer.
    static std::string lastSecond;
    // Counts the keys given out for lastSecond. Three calls at 10:00:00 return the plain key, then
    // "-2", then "-3"; a call at 10:00:01 starts again with a plain key.
    static int linesInSecond = 0;
    std::string key = activityTimeKey(now);
    if (key != lastSecond) {
        lastSecond = key;
        linesInSecond = 1;
        return key;
    }
    return key + "-" + std::to_string(++linesInSecond);
}

std::string historyDayKey(const engine::DateTime& day) {
    return engine::Culture::enUS().formatDate(day, "dd MMM yyyy");
}

std::optional<engine::DateTime> parseHistoryDayKey(std::string_view key) {
    return engine::Culture::enUS().parseDate(key, "dd MMM yyyy");
}

}  // namespace tarvolo::keys
