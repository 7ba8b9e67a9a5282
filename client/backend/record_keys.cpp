#include "backend/record_keys.h"

#include "engine/device/culture.h"

namespace tarvolo::keys {

std::string todayKey(const engine::DateTime& now) {
    return engine::Culture::enUS().formatDate(now, "yyyy-MM-dd");
}

std::string activityTimeKey(const engine::DateTime& now) {
    return engine::Culture::enUS().formatDate(now, "yyyy-MM-dd HH:mm:ss");
}

std::string historyDayKey(const engine::DateTime& day) {
    return engine::Culture::enUS().formatDate(day, "dd MMM yyyy");
}

std::optional<engine::DateTime> parseHistoryDayKey(std::string_view key) {
    return engine::Culture::enUS().parseDate(key, "dd MMM yyyy");
}

}  // namespace tarvolo::keys
