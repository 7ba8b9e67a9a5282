#include "engine/media/resources.h"
#include "host/art.h"

namespace tarvolo::host {
void registerSounds(engine::Resources&) {}
}  // namespace tarvolo::host
