#pragma once
// Scene 0, "SignIn": the sign-in screen of the reward game.
#include "engine/core/scene.h"

namespace tarvolo::scenes {
inline constexpr const char* kSignInSceneName = "SignIn";
void registerSignInScene(engine::SceneManager& scenes);
}  // namespace tarvolo::scenes
