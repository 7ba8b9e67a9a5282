#include "scenes/sign_in_scene.h"

#include "account/sign_in_screen.h"

namespace tarvolo::scenes {

void registerSignInScene(engine::SceneManager& scenes) {
    scenes.registerScene(0, kSignInSceneName,
                         [](engine::Scene& scene) { buildSignInScreen(scene); });
}

}  // namespace tarvolo::scenes
