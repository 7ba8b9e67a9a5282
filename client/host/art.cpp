#include "host/art.h"

#include <iterator>
#include <mutex>
#include <thread>
#include <vector>

#include "engine/media/resources.h"
#include "host/art_paint.h"
#include "host/art_parts.h"

namespace tarvolo::host {

namespace {

// Drawn once per process; every engine shares the same sprites.
const paint::Sink& allSprites() {
    static paint::Sink sink;
    static std::once_flag once;
    std::call_once(once, [] {
        // The families draw on their own surfaces, so they draw side by side;
        // joining them in a fixed order keeps the result the same every run.
        using Family = void (*)(paint::Sink&);
        const Family families[] = {artparts::drawInterface,  artparts::drawIcons,
                                   artparts::drawScenery,    artparts::drawWheel,
                                   artparts::drawCards,      artparts::drawSlotSymbols,
                                   artparts::drawSlotScreen, artparts::drawChests};
        constexpr size_t n = std::size(families);
        std::vector<paint::Sink> parts(n);
        std::vector<std::thread> workers;
        for (size_t i = 0; i < n; ++i) workers.emplace_back([&, i] { families[i](parts[i]); });
        for (auto& w : workers) w.join();
        for (auto& p : parts) std::move(p.begin(), p.end(), std::back_inserter(sink));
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
