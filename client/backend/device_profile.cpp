#include "backend/device_profile.h"

#include <cstdlib>

namespace tarvolo {

std::string deviceProfileDir() {
    if (const char* dir = std::getenv("TARVOLO_PROFILE_DIR"); dir && *dir) return dir;
    return {};
}

}  // namespace tarvolo
