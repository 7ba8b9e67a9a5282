#include "backend/platform.h"

#include <map>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/culture.h"

namespace tarvolo::platform {
namespace {
std::map<std::string, std::string, std::less<>>& prefs() {
    static std::map<std::string, std::string, std::less<>> p;
    return p;
}
}  // namespace

std::string appVersion() { return TARVOLO_VERSION_TEXT; }
std::string operatingSystem() { return "Linux"; }
std::string deviceModel() { return "Tarvolo Simulator"; }
std::string systemLanguage() { return engine::Culture::current().englishLanguageName(); }
bool internetReachable() { return true; }

std::string prefString(std::string_view key, std::string_view fallback) {
    auto it = prefs().find(key);
    return it == prefs().end() ? std::string(fallback) : it->second;
}
void setPrefString(std::string_view key, std::string_view value) { prefs()[std::string(key)] = value; }
void savePrefs() {}

void openUrl(std::string_view url) { engine::logInfo("open url: " + std::string(url)); }
void quitApplication() {
    if (engine::Engine::exists()) engine::Engine::current().quit();
}

}  // namespace tarvolo::platform
