#pragma once
// Navigation between the slot scenes: the lobby's game tiles and the games'
// back buttons.
#include "engine/core/component.h"
#include "engine/ui/ui.h"

namespace tarvolo::slots {

class LobbyManager : public engine::Component, public engine::BackHandler {
  public:
    // Loads "Game2".
    void LoadGame1();
    // Loads "Game3".
    void LoadGame2();
    // Loads "Game".
    void LoadGame3();
    // The back key, with no panel open, quits the application.
    bool onBack() override;
    int backLayer() const override { return -1; }
};

class LoadButton : public engine::Component {
  public:
    // Loads "Game".
    void Sceneload();
};

}  // namespace tarvolo::slots
