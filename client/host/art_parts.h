#pragma once
// The art files, each drawing one family of sprites into the sink (host-internal).
#include "host/art_paint.h"

namespace tarvolo::host::artparts {

void drawInterface(paint::Sink& sink);    // buttons, panels, widgets
void drawIcons(paint::Sink& sink);        // icons and the daily strip
void drawScenery(paint::Sink& sink);      // backgrounds, lobby tiles, avatars
void drawWheel(paint::Sink& sink);        // the prize wheel
void drawCards(paint::Sink& sink);        // 52 faces and the back
void drawSlots(paint::Sink& sink);        // symbols, highlight frames, slot screen, captions
void drawChests(paint::Sink& sink);       // chests and their frame folders

}  // namespace tarvolo::host::artparts
