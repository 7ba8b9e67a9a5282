#pragma once
// The art files, each offering one family of sprites as pieces that draw on demand
// (host-internal; free of Cairo so the art benchmark can time the families).
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "engine/media/texture.h"

namespace tarvolo::host::paint {

// What a drawing produces: sprites by resource path.
using Sink = std::vector<std::pair<std::string, engine::SpritePtr>>;

// One piece of art: the paths it draws and the drawing, run when one of them is first
// needed. A drawing keeps nothing from the family's listing by reference.
struct Piece {
    std::vector<std::string> paths;
    std::function<void(Sink&)> draw;
};
using Pieces = std::vector<Piece>;

// Offers the sprite at `path`, drawn by `draw`.
void later(Pieces& pieces, std::string_view path, std::function<void(Sink&)> draw);
// Offers the sprites at `paths`, drawn together by `draw` (frames sharing a picture).
void later(Pieces& pieces, std::vector<std::string> paths, std::function<void(Sink&)> draw);
// Draws every piece into the sink, in order.
void drawAll(const Pieces& pieces, Sink& sink);

}  // namespace tarvolo::host::paint

namespace tarvolo::host::artparts {

// The families' pieces.
void listInterface(paint::Pieces& pieces);    // buttons, panels, widgets
void listIcons(paint::Pieces& pieces);        // icons and the daily strip
void listScenery(paint::Pieces& pieces);      // backgrounds, lobby tiles, avatars
void listWheel(paint::Pieces& pieces);        // the prize wheel
void listCards(paint::Pieces& pieces);        // 52 faces and the back
void listSlotSymbols(paint::Pieces& pieces);  // symbols, their highlight frames, the booster frames
void listSlotScreen(paint::Pieces& pieces);   // slot screen pieces and caption animations
void listChests(paint::Pieces& pieces);       // chests and their frame folders

// A whole family drawn at once (the art benchmark times these).
void drawInterface(paint::Sink& sink);
void drawIcons(paint::Sink& sink);
void drawScenery(paint::Sink& sink);
void drawWheel(paint::Sink& sink);
void drawCards(paint::Sink& sink);
void drawSlotSymbols(paint::Sink& sink);
void drawSlotScreen(paint::Sink& sink);
void drawChests(paint::Sink& sink);

}  // namespace tarvolo::host::artparts
