#pragma once
// The build settings of the reward game: service addresses and identifiers
// (sign-in client id, geo-IP services, survey tag, ad units...). They live in
// content/settings.toml with harmless placeholder values; a settings.toml in
// the device profile folder overrides them key by key, and an environment
// variable TARVOLO_<KEY> (webClientId -> TARVOLO_WEB_CLIENT_ID) overrides both.
// Nothing here is compiled into the code.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tarvolo {

class AppSettings {
  public:
    // The settings of this process: loaded on first use from contentDir() and
    // the profile folder, unless load() or set() ran first.
    static AppSettings& current();

    // Reads the content file, then the profile file (when it exists), then
    // the environment. Problems (unreadable or malformed files, non-text
    // values) are listed in errors(); the keys that did load stay.
    static AppSettings load(const std::string& contentFile, const std::string& profileFile);
    // Replaces the process's settings.
    static void setCurrent(AppSettings settings);

    // The value of a key with "{services}" replaced by servicesBase(); empty when absent.
    std::string get(std::string_view key) const;
    // The raw value, or nullopt when the key is absent.
    std::optional<std::string> raw(std::string_view key) const;
    void set(std::string key, std::string value) { values_[std::move(key)] = std::move(value); }
    const std::vector<std::string>& errors() const { return errors_; }
    const std::map<std::string, std::string, std::less<>>& values() const { return values_; }

    // The root address of the game's services ("http://127.0.0.1:8080"), which
    // "{services}" stands for in addresses; the host sets it when it knows it.
    static void setServicesBase(std::string base);
    static const std::string& servicesBase();

    // TARVOLO_ + the key in upper snake case: ipAddressAPI_4 -> TARVOLO_IP_ADDRESS_API_4.
    static std::string environmentName(std::string_view key);

  private:
    void readFile(const std::string& path, bool required);
    std::map<std::string, std::string, std::less<>> values_;
    std::vector<std::string> errors_;
};

// The folder of the designer-edited content files (TARVOLO_CONTENT_DIR, else
// the source tree's content/ folder).
std::string contentDir();
// The settings file of the current device profile ("<profile folder>/settings.toml").
std::string profileSettingsFile();

}  // namespace tarvolo
