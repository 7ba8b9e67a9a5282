/*
 * Returns the folder of the running engine's profile service, or, when no engine exists, the
 * folder of a profile built from the environment.
 */
#include "backend/device_profile.h"

#include <cstdlib>

#include "engine/core/engine.h"
#include "engine/device/device_profile.h"

namespace tarvolo {

std::string deviceProfileDir() {
    if (engine::Engine::exists())
        return engine::Engine::current()
            .service<engine::ProfileService>()
            .profile()
            .folder.string();
    return engine::DeviceProfile::fromEnvironment().folder.string();
}

}  // namespace tarvolo
