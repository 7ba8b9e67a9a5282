#pragma once
// Navigation between the slot scenes: the lobby's game tiles and the games'
// back buttons.
#include "engine/core/component.h"

namespace tarvolo::slots {

class LobbyManager : public engine::Component {
  public:
    // Loads "Game2".
    void LoadGame1();
    // Loads "Game3".
    void LoadGame2();
    // Loads "Game".
    void LoadGame3();
    // The back key quits the application.
    void update() override;
};

class LoadButton : public engine::Component {
  public:
    // Loads "Game".
    void Sceneload();
};

}  // namespace tarvolo::slots
