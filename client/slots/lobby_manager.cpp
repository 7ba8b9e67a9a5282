#include "slots/lobby_manager.h"

#include "engine/core/engine.h"
#include "engine/ui/ui_input.h"

namespace tarvolo::slots {

void LobbyManager::LoadGame1() { engine::Engine::current().scenes().loadScene("Game2"); }
void LobbyManager::LoadGame2() { engine::Engine::current().scenes().loadScene("Game3"); }
void LobbyManager::LoadGame3() { engine::Engine::current().scenes().loadScene("Game"); }

void LobbyManager::update() {
    auto& eng = engine::Engine::current();
    if (!eng.hasService<engine::UiInput>()) return;
    if (eng.service<engine::UiInput>().getKeyDown(engine::Key::Escape)) eng.quit();
}

void LoadButton::Sceneload() { engine::Engine::current().scenes().loadScene("Game"); }

}  // namespace tarvolo::slots
