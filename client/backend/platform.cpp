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
bool reachable = true;
std::vector<std::string>& opened() {
    static std::vector<std::string> urls;
    return urls;
}
}  // namespace

std::string appVersion() { return TARVOLO_VERSION_TEXT; }
std::string operatingSystem() { return "Linux"; }
std::string deviceModel() { return "Tarvolo Simulator"; }
std::string systemLanguage() { return engine::Culture::current().englishLanguageName(); }
bool internetReachable() { return reachable; }

std::string prefString(std::string_view key, std::string_view fallback) {
    auto it = prefs().find(key);
    return it == prefs().end() ? std::string(fallback) : it->second;
}
void setPrefString(std::string_view key, std::string_view value) { prefs()[std::string(key)] = value; }
void savePrefs() {}

void openUrl(std::string_view url) {
    opened().emplace_back(url);
    engine::logInfo("open url: " + std::string(url));
}
void quitApplication() {
    if (engine::Engine::exists()) engine::Engine::current().quit();
}

void setInternetReachable(bool r) { reachable = r; }
void clearPrefs() { prefs().clear(); }
const std::vector<std::string>& openedUrls() { return opened(); }

}  // namespace tarvolo::platform
