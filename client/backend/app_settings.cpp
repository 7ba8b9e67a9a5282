/*
 * Builds a set of text settings in layers, content file first, then profile file, then
 * environment, where a later layer replaces the earlier value. One set serves the whole process,
 * loaded under a mutex by the first call to current unless setCurrent came before. The services
 * address is held apart from the sets and filled in when get reads a value, so changing it needs
 * no reload.
 */
#include "backend/app_settings.h"

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <mutex>

#include "backend/content_toml.h"
#include "backend/device_profile.h"
#include "engine/core/log.h"
#include "server/content_dir.h"

namespace tarvolo {
namespace {

std::mutex& settingsMutex() {
    static std::mutex m;
    return m;
}
std::optional<AppSettings>& currentSlot() {
    static std::optional<AppSettings> s;
    return s;
}
std::string& servicesBaseSlot() {
    static std::string s = "http://127.0.0.1";
    return s;
}

}  // namespace

std::string AppSettings::environmentName(std::string_view key) {
    std::string out = "TARVOLO_";
    for (size_t i = 0; i < key.size(); ++i) {
        const unsigned char c = static_cast<unsigned char>(key[i]);
        // An underscore goes in only where a capital follows a lowercase letter, so a run of
        // capitals stays one word. Other punctuation also becomes an underscore, so "a-b" and
        // "a_b" share one variable.
        if (std::isupper(c) && i > 0 && std::islower(static_cast<unsigned char>(key[i - 1])))
            out += '_';
        out += std::isalnum(c) ? static_cast<char>(std::toupper(c)) : '_';
    }
    return out;
}

void AppSettings::readFile(const std::string& path, bool required) {
    if (!std::filesystem::exists(path)) {
        if (required) errors_.push_back(path + ": settings file not found");
        return;
    }
    std::string error;
    auto table = readContentToml(path, &error);
    if (!table) {
        errors_.push_back(error);
        return;
    }
    for (auto&& [key, node] : *table) {
        if (auto text = node.value<std::string>()) {
            // Assigning rather than inserting lets the profile file, read second, replace a key of
            // the content file.
            values_[std::string(key.str())] = *text;
        } else {
            errors_.push_back(path + ": setting \"" + std::string(key.str()) + "\" is not text");
        }
    }
}

AppSettings AppSettings::load(const std::string& contentFile, const std::string& profileFile) {
    AppSettings s;
    s.readFile(contentFile, true);
    if (!profileFile.empty()) s.readFile(profileFile, false);
    // Only keys found in a file are looked up, so a variable for a key that neither file holds has
    // no effect.
    for (auto& [key, value] : s.values_)
        if (const char* env = std::getenv(environmentName(key).c_str())) value = env;
    for (const auto& e : s.errors_) engine::logError("settings: " + e);
    return s;
}

AppSettings& AppSettings::current() {
    std::lock_guard lock(settingsMutex());
    auto& slot = currentSlot();
    // Loading happens with the lock held so that two first callers cannot both load. The mutex is
    // not recursive, so load must not call current or setCurrent.
    if (!slot) slot = load(contentDir() + "/settings.toml", profileSettingsFile());
    return *slot;
}

void AppSettings::setCurrent(AppSettings settings) {
    std::lock_guard lock(settingsMutex());
    currentSlot() = std::move(settings);
}

std::optional<std::string> AppSettings::raw(std::string_view key) const {
    auto it = values_.find(key);
    if (it == values_.end()) return std::nullopt;
    return it->second;
}

std::string AppSettings::get(std::string_view key) const {
    auto value = raw(key);
    if (!value) return {};
    static constexpr std::string_view token = "{services}";
    const std::string& base = servicesBase();
    // The search resumes after the inserted address, so a base that itself contained the token
    // could not make this loop endless.
    for (size_t at = value->find(token); at != std::string::npos;
         at = value->find(token, at + base.size()))
        value->replace(at, token.size(), base);
    return *value;
}

void AppSettings::setServicesBase(std::string base) {
    std::lock_guard lock(settingsMutex());
    while (!base.empty() && base.back() == '/') base.pop_back();
    // With trailing slashes gone, a value such as "{services}/path" expands with a single slash at
    // the join.
    servicesBaseSlot() = std::move(base);
}

const std::string& AppSettings::servicesBase() { return servicesBaseSlot(); }

std::string contentDir() { return server::contentDir(); }

std::string profileSettingsFile() {
    const std::string dir = deviceProfileDir();
    // An empty result tells load that there is no profile layer to read.
    return dir.empty() ? std::string() : dir + "/settings.toml";
}

}  // namespace tarvolo
