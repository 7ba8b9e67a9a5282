#pragma once
// A small scene that exercises what the window shows and the scripts drive:
// texts, two buttons (one changes a text, one opens a note), images, a world
// sprite under a camera, a scroll list of twenty rows and an input field.
#include "engine/core/scene.h"

namespace tarvolo::scenes {

inline constexpr int kDemoSceneIndex = 90;
inline constexpr const char* kDemoSceneName = "Demo";

// Registers the "Demo" scene.
void registerDemoScene(engine::SceneManager& scenes);
// Builds the demo scene's objects into the scene being loaded.
void buildDemoScene(engine::Scene& scene);

}  // namespace tarvolo::scenes
