/*
 * Forwards lobby actions to the current engine: the load methods request a scene by its fixed
 * name, and the back key quits and returns true.
 */
#include "slots/lobby_manager.h"

#include "engine/core/engine.h"

namespace tarvolo::slots {

void LobbyManager::LoadGame1() { engine::Engine::current().scenes().loadScene("Game2"); }
void LobbyManager::LoadGame2() { engine::Engine::current().scenes().loadScene("Game3"); }
void LobbyManager::LoadGame3() { engine::Engine::current().scenes().loadScene("Game"); }

bool LobbyManager::onBack() {
    engine::Engine::current().quit();
    return true;
}

void LoadButton::Sceneload() { engine::Engine::current().scenes().loadScene("Game"); }

}  // namespace tarvolo::slots
