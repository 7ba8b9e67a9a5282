#include "scenes/scene_registry.h"

#include "scenes/demo_scene.h"

namespace tarvolo::scenes {

void registerGameScenes(engine::SceneManager& scenes) {
    // Each scene's builder file adds its registration call here (one line each).
    registerDemoScene(scenes);
}

}  // namespace tarvolo::scenes
