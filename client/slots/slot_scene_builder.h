#pragma once
// Builds the slot scenes ("Game", "Game2", "Game3") and the lobby: the reels,
// the slot screen's labels and buttons, the pay-table, chest, risk, big-win,
// booster and free-spin panels, the fairy and the coin bursts. The symbols,
// pay tables and backgrounds come from content/slots/<game>.toml.
#include <string>

#include "engine/core/scene.h"

namespace tarvolo::slots {

// Builds a slot scene from its content file. Refused content builds a screen
// that names the file and the rule it breaks, and logs the same text.
void buildSlotScene(engine::Scene& scene, const std::string& sceneName);
// Builds the lobby with a tile per game.
void buildLobbyScene(engine::Scene& scene);

}  // namespace tarvolo::slots
