#include "scenes/slot_scenes.h"

#include "slots/slot_scene_builder.h"

namespace tarvolo::scenes {

void buildGameScene(engine::Scene& scene) { slots::buildSlotScene(scene, "Game"); }
void buildGame2Scene(engine::Scene& scene) { slots::buildSlotScene(scene, "Game2"); }
void buildGame3Scene(engine::Scene& scene) { slots::buildSlotScene(scene, "Game3"); }
void buildLobbyScene(engine::Scene& scene) { slots::buildLobbyScene(scene); }

}  // namespace tarvolo::scenes
