#include "scenes/main_scene.h"

#include "app/main_screen.h"

namespace tarvolo::scenes {

void registerMainScene(engine::SceneManager& scenes) {
    scenes.registerScene(1, kMainSceneName, [](engine::Scene& scene) { buildMainScreen(scene); });
}

}  // namespace tarvolo::scenes
