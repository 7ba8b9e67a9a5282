#pragma once
// Scene 1, "Main": the main screen with the prize wheel.
#include "engine/core/scene.h"

namespace tarvolo::scenes {
inline constexpr const char* kMainSceneName = "Main";
void registerMainScene(engine::SceneManager& scenes);
}  // namespace tarvolo::scenes
