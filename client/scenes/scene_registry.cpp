#include "scenes/scene_registry.h"

#include "scenes/demo_scene.h"
#include "scenes/main_scene.h"
#include "scenes/sign_in_scene.h"
#include "scenes/slot_scenes.h"

namespace tarvolo::scenes {

void registerGameScenes(engine::SceneManager& scenes) {
    // Each scene's builder file adds its registration call here (one line each).
    registerDemoScene(scenes);
    registerSignInScene(scenes);
    registerMainScene(scenes);
    scenes.registerScene(kGameSceneIndex, "Game", buildGameScene);
    scenes.registerScene(kGame2SceneIndex, "Game2", buildGame2Scene);
    scenes.registerScene(kGame3SceneIndex, "Game3", buildGame3Scene);
    scenes.registerScene(kLobbySceneIndex, "Lobby", buildLobbyScene);
}

}  // namespace tarvolo::scenes
