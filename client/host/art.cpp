#include "host/art.h"

#include <mutex>

#include "engine/media/resources.h"
#include "host/art_parts.h"

namespace tarvolo::host {

namespace {

// Drawn once per process; every engine shares the same sprites.
const paint::Sink& allSprites() {
    static paint::Sink sink;
    static std::once_flag once;
    std::call_once(once, [] {
        sink.reserve(700);
        artparts::drawInterface(sink);
        artparts::drawIcons(sink);
        artparts::drawScenery(sink);
        artparts::drawWheel(sink);
        artparts::drawCards(sink);
        artparts::drawSlots(sink);
        artparts::drawChests(sink);
    });
    return sink;
}

}  // namespace

void registerArt(engine::Resources& resources) {
    registerSprites(resources);
    registerSounds(resources);
}

void registerSprites(engine::Resources& resources) {
    for (const auto& [path, sprite] : allSprites()) resources.addSprite(path, sprite);
}

}  // namespace tarvolo::host
