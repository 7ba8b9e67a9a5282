#pragma once
// Registers every scene of the game with the engine's scene manager.
#include "engine/core/scene.h"

namespace tarvolo::scenes {
// Sign-in (0), main (1), the slot games ("Game", "Game2", "Game3"), the lobby and the demo scene.
void registerGameScenes(engine::SceneManager& scenes);
}  // namespace tarvolo::scenes
