#pragma once
// A device profile: the folder that stands for one phone's storage (stored
// preferences, the device id). Several profiles on one machine act as several
// devices. Default folder: $TARVOLO_PROFILE_DIR when set, else
// $XDG_DATA_HOME/tarvolo/profiles/<name> (or ~/.local/share/tarvolo/profiles/<name>).
#include <cstdint>
#include <filesystem>
#include <string>

namespace engine {

class Engine;

struct DeviceProfile {
    std::string name = "default";
    std::filesystem::path folder;

    // The profile named by $TARVOLO_PROFILE (else `name`) in the default folder.
    static DeviceProfile fromEnvironment(std::string name = "default");
    // A profile kept in the given folder (tests pass a temporary folder).
    static DeviceProfile inFolder(std::filesystem::path folder, std::string name = "default");
};

// The engine's current device profile. Services that keep per-device files
// (preferences, device id) follow it: after use(), they save to the old
// folder and reopen from the new one at their next access.
class ProfileService {
  public:
    explicit ProfileService(Engine& engine);

    // The current profile (from the environment until use() picks another).
    const DeviceProfile& profile() const { return profile_; }
    // Switches to another profile.
    void use(DeviceProfile profile);
    // Changes with every use(), so dependants can tell that the profile moved.
    std::uint64_t generation() const { return generation_; }

  private:
    DeviceProfile profile_;
    std::uint64_t generation_ = 0;
};

}  // namespace engine
