/*
 * Describes the machine to the game: system, model, language and a lasting device id. The
 * descriptive getters return an override when one is set and otherwise query the system on each
 * call, with a fixed text as the last resort. The id works differently: it is cached in memory,
 * kept in the profile folder, and looked up again when the profile generation changes.
 */
#include "engine/device/system_info.h"

#include <sys/utsname.h>

#include <cstdlib>
#include <fstream>

#include "engine/core/engine.h"
#include "engine/core/log.h"
#include "engine/device/atomic_file.h"
#include "engine/device/culture.h"
#include "engine/device/device_profile.h"
#include "engine/device/random.h"
#include "engine/json/json.h"

namespace engine {

namespace {

// A file that cannot be opened gives an empty string, which callers treat as "not known".
std::string firstLine(const char* path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    while (!line.empty() && (line.back() == ' ' || line.back() == '\r')) line.pop_back();
    return line;
}

// PRETTY_NAME from os-release, unquoted.
std::string distribution() {
    for (const char* path : {"/etc/os-release", "/usr/lib/os-release"}) {
        std::ifstream in(path);
        std::string line;
        while (std::getline(in, line)) {
            // The prefix is 12 characters long, which is where the value below starts. A file
            // without such a line lets the loop go on to the second path.
            if (line.rfind("PRETTY_NAME=", 0) != 0) continue;
            std::string v = line.substr(12);
            if (v.size() >= 2 && (v.front() == '"' || v.front() == '\''))
                v = v.substr(1, v.size() - 2);
            return v;
        }
    }
    return {};
}

// "6.1.0-18-amd64" → "6.1".
std::string shortRelease(const std::string& release) {
    size_t dot = release.find('.');
    if (dot == std::string::npos) return release;
    // Finds the end of the digits after the first dot. With nothing behind them, as in "6.1", the
    // result is npos and substr keeps the whole text.
    size_t end = release.find_first_not_of("0123456789", dot + 1);
    return release.substr(0, end);
}

}  // namespace

SystemInfo::SystemInfo(Engine& engine) : engine_(engine) {}

SystemInfo& SystemInfo::get() { return Engine::current().service<SystemInfo>(); }

std::string SystemInfo::operatingSystem() const {
    if (os_) return *os_;
    utsname u{};
    if (uname(&u) != 0) return "Unknown";
    std::string text = std::string(u.sysname) + " " + shortRelease(u.release);
    if (std::string d = distribution(); !d.empty()) text += " " + d;
    return text;
}

std::string SystemInfo::deviceModel() const {
    if (model_) return *model_;
    std::string vendor = firstLine("/sys/devices/virtual/dmi/id/sys_vendor");
    std::string product = firstLine("/sys/devices/virtual/dmi/id/product_name");
    // Joins the two names with a space, or takes whichever is present; when both are empty the
    // machine type from uname stands in, as in "PC (x86_64)".
    std::string text = vendor.empty() ? product : product.empty() ? vendor : vendor + " " + product;
    if (!text.empty()) return text;
    utsname u{};
    return uname(&u) == 0 ? std::string("PC (") + u.machine + ")" : "PC";
}

std::string SystemInfo::systemLanguage() const {
    if (language_) return *language_;
    std::string lang;
    // The first variable that is set and not empty wins, in the usual locale precedence: LC_ALL
    // overrides LC_MESSAGES, which overrides LANG.
    for (const char* var : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        if (const char* v = std::getenv(var); v && *v) {
            lang = v;
            break;
        }
    }
    // Cuts encoding and modifier, so "de_DE.UTF-8" becomes "de_DE". This has to precede the
    // comparison below, where "C.UTF-8" must already read "C".
    lang = lang.substr(0, lang.find_first_of(".@"));
    if (lang.empty() || lang == "C" || lang == "POSIX") return "English";
    // A culture of en-US for a locale that does not start with "en" is taken as a failed lookup,
    // so it reports "Unknown" rather than English.
    std::string name = Culture::get(lang).name() == "en-US" && lang.rfind("en", 0) != 0
                           ? std::string("Unknown")
                           : Culture::get(lang).englishLanguageName();
    return name.empty() ? "Unknown" : name;
}

std::string SystemInfo::deviceUniqueIdentifier() {
    auto& profiles = engine_.service<ProfileService>();
    // The generation check keeps an id from outliving its profile: after ProfileService::use() the
    // cached value is ignored and the new folder is consulted.
    if (!id_.empty() && idGeneration_ == profiles.generation()) return id_;
    idGeneration_ = profiles.generation();
    std::filesystem::path file = profiles.profile().folder / "device.json";
    if (auto bytes = readWholeFile(file)) {
        auto root = json::tryParse(*bytes);
        if (root && root->is_object()) {
            if (const auto* v = root->get_object().if_contains("deviceUniqueIdentifier");
                v && v->is_string() && isEntropyHexId(v->get_string())) {
                id_ = std::string(v->get_string());
                return id_;
            }
        }
        logWarning("SystemInfo: " + file.string() + " holds no device id; a new one is made");
    }
    // Drawn from entropy rather than a seeded stream; otherwise two devices started with the same
    // TARVOLO_SEED could end up with the same id.
    id_ = entropyHexId();
    json::Object root;
    root["deviceUniqueIdentifier"] = id_;
    // A failed write is logged but the id is still returned and stays cached for this profile; a
    // later run that finds no valid file makes a different one.
    if (std::string error = writeFileAtomically(file, json::serialize(root, true) + "\n");
        !error.empty())
        logError("SystemInfo: cannot keep the device id: " + error);
    return id_;
}

}  // namespace engine
