#pragma once
// The art files, each drawing one family of sprites into the sink (host-internal;
// free of Cairo so the art benchmark can time the families).
#include <string>
#include <utility>
#include <vector>

#include "engine/media/texture.h"

namespace tarvolo::host::paint {
// What the art files produce: sprites by resource path.
using Sink = std::vector<std::pair<std::string, engine::SpritePtr>>;
}  // namespace tarvolo::host::paint

namespace tarvolo::host::artparts {

void drawInterface(paint::Sink& sink);    // buttons, panels, widgets
void drawIcons(paint::Sink& sink);        // icons and the daily strip
void drawScenery(paint::Sink& sink);      // backgrounds, lobby tiles, avatars
void drawWheel(paint::Sink& sink);        // the prize wheel
void drawCards(paint::Sink& sink);        // 52 faces and the back
void drawSlotSymbols(paint::Sink& sink);  // symbols, their highlight frames, the booster frames
void drawSlotScreen(paint::Sink& sink);   // slot screen pieces and caption animations
void drawChests(paint::Sink& sink);       // chests and their frame folders

}  // namespace tarvolo::host::artparts
