#include "slots/slot_prefs.h"

#include <map>
#include <string>

namespace tarvolo::slots::prefs {

namespace {
// In-memory store until the device layer's preferences are wired in.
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
    } catch (...) {
        return fallback;
    }
}
void setInt(std::string_view key, int value) { store()[std::string(key)] = std::to_string(value); }
bool hasKey(std::string_view key) { return store().count(key) != 0; }
void save() {}

}  // namespace tarvolo::slots::prefs
