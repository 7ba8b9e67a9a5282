#include "host/art.h"

#include "engine/media/resources.h"

namespace tarvolo::host {

void registerArt(engine::Resources& resources) {
    registerSprites(resources);
    registerSounds(resources);
}

void registerSprites(engine::Resources&) {}
void registerSounds(engine::Resources&) {}

}  // namespace tarvolo::host
