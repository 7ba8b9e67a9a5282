/*
 * Works out which folder stands for the device and tracks switches between such folders. The
 * service starts with the environment's profile; use() swaps it and raises a counter, which
 * dependants compare with the value they last saw.
 */
#include "engine/device/device_profile.h"

#include <cstdlib>

namespace engine {

namespace {
std::string env(const char* name) {
    const char* v = std::getenv(name);
    return v ? std::string(v) : std::string();
}
}  // namespace

DeviceProfile DeviceProfile::fromEnvironment(std::string name) {
    if (std::string n = env("TARVOLO_PROFILE"); !n.empty()) name = n;
    DeviceProfile p;
    p.name = name;
    // This folder is taken as it is, without the profile name appended, so two names run with the
    // same value share one folder.
    if (std::string dir = env("TARVOLO_PROFILE_DIR"); !dir.empty()) {
        p.folder = dir;
        return p;
    }
    std::filesystem::path base;
    if (std::string xdg = env("XDG_DATA_HOME"); !xdg.empty())
        base = xdg;
    else if (std::string home = env("HOME"); !home.empty())
        base = std::filesystem::path(home) / ".local" / "share";
    else
        base = std::filesystem::temp_directory_path();
    p.folder = base / "tarvolo" / "profiles" / name;
    return p;
}

DeviceProfile DeviceProfile::inFolder(std::filesystem::path folder, std::string name) {
    DeviceProfile p;
    p.name = std::move(name);
    p.folder = std::move(folder);
    return p;
}

ProfileService::ProfileService(Engine&) : profile_(DeviceProfile::fromEnvironment()) {}

void ProfileService::use(DeviceProfile profile) {
    profile_ = std::move(profile);
    ++generation_;
}

}  // namespace engine
