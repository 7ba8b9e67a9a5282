/*
 * Passes each call straight to the engine's preference store and keeps no copy here; the setters
 * do not call save(), so a caller can group several changes and must then call it once itself.
 */
#include "slots/slot_prefs.h"

#include "engine/device/preferences.h"

namespace tarvolo::slots::prefs {

std::string getString(std::string_view key, std::string_view fallback) {
    return engine::Preferences::get().getString(key, fallback);
}
void setString(std::string_view key, std::string_view value) {
    engine::Preferences::get().setString(key, value);
}
int getInt(std::string_view key, int fallback) {
    return engine::Preferences::get().getInt(key, fallback);
}
void setInt(std::string_view key, int value) { engine::Preferences::get().setInt(key, value); }
bool hasKey(std::string_view key) { return engine::Preferences::get().hasKey(key); }
void save() { engine::Preferences::get().save(); }

}  // namespace tarvolo::slots::prefs
