#pragma once
// The slot scenes and their lobby.
#include "engine/core/scene.h"

namespace tarvolo::scenes {

inline constexpr int kGameSceneIndex = 2;
inline constexpr int kGame2SceneIndex = 3;
inline constexpr int kGame3SceneIndex = 4;
inline constexpr int kLobbySceneIndex = 5;

// Builders of "Game", "Game2", "Game3" and "Lobby".
void buildGameScene(engine::Scene& scene);
void buildGame2Scene(engine::Scene& scene);
void buildGame3Scene(engine::Scene& scene);
void buildLobbyScene(engine::Scene& scene);

}  // namespace tarvolo::scenes
