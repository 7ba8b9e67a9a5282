#include "slots/slot_prefs.h"

#if __has_include("engine/device/preferences.h")
#include "engine/device/preferences.h"

namespace tarvolo::slots::prefs {

std::string getString(std::string_view key, std::string_view fallback) {
    return engine::Preferences::get().getString(key, fallback);
}
void setString(std::string_view key, std::string_view value) { engine::Preferences::get().setString(key, value); }
int getInt(std::string_view key, int fallback) { return engine::Preferences::get().getInt(key, fallback); }
void setInt(std::string_view key, int value) { engine::Preferences::get().setInt(key, value); }
bool hasKey(std::string_view key) { return engine::Preferences::get().hasKey(key); }
void save() { engine::Preferences::get().save(); }

}  // namespace tarvolo::slots::prefs

#else
#include <map>
#include <string>

namespace tarvolo::slots::prefs {

namespace {
// Kept in memory where the engine has no preference store.
std::map<std::string, std::string, std::less<>>& store() {
    static std::map<std::string, std::string, std::less<>> s;
    return s;
}
}  // namespace

std::string getString(std::string_view key, std::string_view fallback) {
    auto it = store().find(key);
    return it == store().end() ? std::string(fallback) : it->second;
}
void setString(std::string_view key, std::string_view value) { store()[std::string(key)] = value; }
int getInt(std::string_view key, int fallback) {
    auto it = store().find(key);
    if (it == store().end()) return fallback;
    try {
        return std::stoi(it->second);
    } catch (const std::exception&) {
        return fallback;
    }
}
void setInt(std::string_view key, int value) { store()[std::string(key)] = std::to_string(value); }
bool hasKey(std::string_view key) { return store().count(key) != 0; }
void save() {}

}  // namespace tarvolo::slots::prefs
#endif
