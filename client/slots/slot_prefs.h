#pragma once
// The stored preferences the slot games read and write ("mm", "totalSpin",
// "soffer"), reached through one small seam so the engine's preference store
// stays out of the game headers.
#include <string>
#include <string_view>

namespace tarvolo::slots::prefs {

std::string getString(std::string_view key, std::string_view fallback);
void setString(std::string_view key, std::string_view value);
int getInt(std::string_view key, int fallback);
void setInt(std::string_view key, int value);
bool hasKey(std::string_view key);
// Writes the store to the device.
void save();

}  // namespace tarvolo::slots::prefs
