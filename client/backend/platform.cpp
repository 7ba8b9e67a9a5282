/*
 * Forwards device queries and actions to the engine's application, system-info and preferences
 * objects, so callers need none of those headers. No state is kept here: the simulated-device
 * setters change the same engine objects that the readers ask.
 */
#include "backend/platform.h"

#include "engine/core/engine.h"
#include "engine/device/application.h"
#include "engine/device/preferences.h"
#include "engine/device/system_info.h"

namespace tarvolo::platform {

std::string appVersion() { return engine::Application::get().version(); }
std::string operatingSystem() { return engine::SystemInfo::get().operatingSystem(); }
std::string deviceModel() { return engine::SystemInfo::get().deviceModel(); }
std::string systemLanguage() { return engine::SystemInfo::get().systemLanguage(); }
// False only for NotReachable; every other kind of connection counts as reachable.
bool internetReachable() {
    return engine::Application::get().internetReachability() !=
           engine::NetworkReachability::NotReachable;
}

std::string prefString(std::string_view key, std::string_view fallback) {
    return engine::Preferences::get().getString(key, fallback);
}
void setPrefString(std::string_view key, std::string_view value) {
    engine::Preferences::get().setString(key, value);
}
void savePrefs() { engine::Preferences::get().save(); }

void openUrl(std::string_view url) { engine::Application::get().openURL(url); }
void quitApplication() { engine::Application::get().quit(); }

// True is stored as a local-area connection, which internetReachable() then reports as reachable,
// and false as NotReachable.
void setInternetReachable(bool reachable) {
    engine::Application::get().setInternetReachability(
        reachable ? engine::NetworkReachability::ReachableViaLocalAreaNetwork
                  : engine::NetworkReachability::NotReachable);
}
void clearPrefs() { engine::Preferences::get().deleteAll(); }
const std::vector<std::string>& openedUrls() { return engine::Application::get().openedUrls(); }

}  // namespace tarvolo::platform
