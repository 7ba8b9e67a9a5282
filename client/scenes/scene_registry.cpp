#include "scenes/scene_registry.h"

namespace tarvolo::scenes {

void registerGameScenes(engine::SceneManager& scenes) {
    // Each scene's builder file adds its registration call here (one line each).
    (void)scenes;
}

}  // namespace tarvolo::scenes
