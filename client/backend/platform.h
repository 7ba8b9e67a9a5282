#pragma once
// The device facilities the reward game uses, in one place: application and
// device details, reachability, stored preferences, URL opening and quit.
#include <string>
#include <string_view>
#include <vector>

namespace tarvolo::platform {

// The application's version text ("0.1.0").
std::string appVersion();
// The operating-system description, the device model, the system language's English name.
std::string operatingSystem();
std::string deviceModel();
std::string systemLanguage();
// True when the device reports internet reachability.
bool internetReachable();

// Stored preferences of this device profile.
std::string prefString(std::string_view key, std::string_view fallback = {});
void setPrefString(std::string_view key, std::string_view value);
void savePrefs();

// Opens an address with the device (recorded when headless).
void openUrl(std::string_view url);
// Asks the application to quit.
void quitApplication();

// ---- the simulated device (tests and the headless host)
// Sets what internetReachable() reports.
void setInternetReachable(bool reachable);
// Forgets every stored preference.
void clearPrefs();
// The addresses openUrl() was asked to open, oldest first.
const std::vector<std::string>& openedUrls();

}  // namespace tarvolo::platform
